// The option parser over any argument vector: every parse ends, every
// argument it hands back is one of the words or lies inside one, the index
// never passes the end of the vector, and what the driver takes from an
// option is there: a letter that takes an argument comes with it, a long
// option with its name (and its argument, for one that takes it, which
// is no option word).
#include "fuzz_common.h"

#include <cstring>

#include "qvcc/options.h"

namespace {

bool inside(const char *p, const std::vector<std::string> &words)
{
    for (const std::string &w : words)
        if (p >= w.data() && p <= w.data() + w.size())
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string_view text(reinterpret_cast<const char *>(data), size);
    // Words are separated by NUL bytes. A first byte 'O' makes the second
    // word the option string, in place of the one of qvcc.
    bool own = !text.empty() && text[0] == 'O';
    std::vector<std::string_view> pieces = fz::split(own ? text.substr(1) : text, std::string_view("\0", 1));
    std::string opts = optchr;
    std::size_t first = 0;
    if (own) {
        opts = std::string(pieces[0]);
        first = 1;
    }
    std::vector<std::string> words{"qvcc"};
    for (std::size_t i = first; i < pieces.size(); i++)
        words.emplace_back(pieces[i]);
    std::vector<const char *> argv;
    for (const std::string &w : words)
        argv.push_back(w.c_str());
    argv.push_back(nullptr);
    int argc = static_cast<int>(words.size());

    static FILE *sink = std::fopen("/dev/null", "w");
    GetoptState s;
    s.messages = sink;
    std::size_t bound = size + 2 * words.size() + 2;
    std::size_t calls = 0;
    int c;
    while ((c = qvcc_getopt(argc, argv.data(), opts.c_str(), optstr, &s)) != -1) {
        if (++calls > bound)
            std::abort(); // no progress
        if (c == '<' || c == '>')
            std::abort(); // skipped options are never reported
        if (s.qvcc_optarg != nullptr && !inside(s.qvcc_optarg, words))
            std::abort();
        if (s.qvcc_optind < 1 || s.qvcc_optind > argc)
            std::abort();
        // Codes that are no letter of the string, whatever it holds.
        const char *letter = std::strchr(":;><(+*?-", c) == nullptr ? std::strchr(opts.c_str(), c) : nullptr;
        if (letter != nullptr && letter[1] == ':' && s.qvcc_optarg == nullptr)
            std::abort(); // the driver reads the argument of such a letter
        // The long options of qvcc's own string ('*' and '+' are no letters
        // there), whose argument is never an option word.
        if (!own && (c == '*' || c == '+') &&
            (s.qvcc_optstr == nullptr || (c == '+' && (s.qvcc_optarg == nullptr || s.qvcc_optarg[0] == '-'))))
            std::abort();
    }
    // The first operand, at most one past the last word.
    if (s.qvcc_optind < 1 || s.qvcc_optind > argc)
        std::abort();
    return 0;
}
