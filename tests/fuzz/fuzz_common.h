// Shared by the fuzz targets: a scratch directory for the files a reader
// takes, and the splitting of an input into pieces.
#ifndef QV_FUZZ_COMMON_H
#define QV_FUZZ_COMMON_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace fz {

// A directory of this process's own, removed when the process ends normally.
inline const std::string &scratch()
{
    // Never destroyed: the exit handler that removes it runs after the
    // destructors of statics.
    static const std::string &dir = *[] {
        auto *tmpl = new std::string((std::filesystem::temp_directory_path() / "qvfuzzXXXXXX").string());
        if (mkdtemp(tmpl->data()) == nullptr)
            std::abort();
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(scratch(), ec);
        });
        return tmpl;
    }();
    return dir;
}

// A finding: what was wrong, then the abort that the fuzzer reports.
[[noreturn]] inline void fail(const char *what, const std::string &detail = "")
{
    std::fprintf(stderr, "finding: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
    std::abort();
}

inline std::string path(const std::string &name)
{
    return scratch() + "/" + name;
}

inline void write_file(const std::string &file, std::string_view data)
{
    FILE *f = std::fopen(file.c_str(), "wb");
    if (f == nullptr)
        std::abort();
    if (!data.empty() && std::fwrite(data.data(), 1, data.size(), f) != data.size())
        std::abort();
    std::fclose(f);
}

// The pieces of data between separators (the last one may be empty).
inline std::vector<std::string_view> split(std::string_view data, std::string_view sep)
{
    std::vector<std::string_view> out;
    for (;;) {
        std::size_t at = data.find(sep);
        if (at == std::string_view::npos) {
            out.push_back(data);
            return out;
        }
        out.push_back(data.substr(0, at));
        data.remove_prefix(at + sep.size());
    }
}

} // namespace fz

#endif
