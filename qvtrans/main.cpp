// qvtrans INPUT DATABASE: turns a checker's raw error stream into error
// records, written with the stream's text lines to standard error.
#include "basics.h"
#include "translator.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

using namespace qvtrans;

// Output that never reached its file fails the run: what the stream still
// holds, and what a file system reports only when the file is closed (a
// duplicate is closed, so the stream stays open for whatever writes at exit).
static void check_written(FILE *stream, const char *name)
{
    int fd = -1;
    if (std::fflush(stream) != 0 || std::ferror(stream) ||
        ((fd = dup(fileno(stream))) >= 0 && close(fd) != 0))
        faultf("Cannot write %s: %s", name, std::strerror(errno));
}

static int translate(int argc, char **argv)
{
    if (argc != 3)
        fault("2 Parameters expected: Input file & Database file");
    FILE *input = std::fopen(argv[1], "r");
    if (input == nullptr)
        fault(("Cannot open input file " + std::string(argv[1])).c_str());
    FILE *dump = std::fopen(argv[2], "r");
    if (dump == nullptr)
        fault(("Cannot open database file " + std::string(argv[2])).c_str());
    std::setvbuf(input, nullptr, _IOFBF, 1 << 16);
    Translator t;
    load_database(t, dump, argv[2]);
    int status = translate_file(t, input, argv[1], stderr);
    check_written(stdout, "standard output");
    check_written(stderr, "standard error");
    return status;
}

// A fault anywhere in the translation ends the program here: its banner on
// standard error, after the output written before it, and status 1.
int main(int argc, char **argv)
{
    try {
        return translate(argc, argv);
    } catch (const Fault &f) {
        std::fflush(stdout);
        fault_banner(stderr, f.message);
        return 1;
    }
}
