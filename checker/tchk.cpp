// A stand-in for the checker: it accepts every word the driver passes, writes
// no diagnostics and no symbol file, and in a per-file run ("-k FILE") leaves
// the link file FILE with its extension replaced by ".k". Exits 0.
#include <cstdio>
#include <cstring>
#include <string>

static std::string linkName(const std::string &input)
{
    size_t slash = input.rfind('/');
    size_t dot = input.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        return input.substr(0, dot) + ".k";
    return input + ".k";
}

int main(int argc, char *argv[])
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-k") != 0)
            continue;
        std::string input = argv[i + 1];
        std::FILE *f = std::fopen(linkName(input).c_str(), "w");
        if (f != nullptr) {
            std::fprintf(f, "%s\n", input.c_str());
            std::fclose(f);
        }
        break;
    }
    return 0;
}
