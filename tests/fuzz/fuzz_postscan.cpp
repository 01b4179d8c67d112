// The post-scanner over any bytes as a C file: it returns 0 or 1, the
// records it writes load into the message database like any others, and
// its line counts cover each physical line at most once (a line that ends
// inside a literal is not counted).
#include "fuzz_common.h"
#include "interp.h"

#include "qvcc/postscan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Tcl_Interp *in = fz::interp();
    static const std::string source = fz::path("f.c");
    static const std::string symfile = fz::path("f.qvs");
    static const std::string errors = fz::path("f.qve");
    std::string_view text(reinterpret_cast<const char *>(data), size);
    // The first byte sets the check levels, whether a symbol file is written
    // and whether the dialect has // comments and inline.
    unsigned char mode = text.empty() ? 0 : static_cast<unsigned char>(text[0]);
    PostscanOptions options;
    options.check_codeset = mode % 3;
    options.check_filedes = (mode / 3) % 3;
    options.symbols = (mode / 9) % 2;
    options.gnu = (mode / 18) % 2;
    fz::write_file(source, text);

    // The records go to standard error: here into the error file.
    FILE *out = std::fopen(errors.c_str(), "w");
    if (out == nullptr)
        std::abort();
    FILE *saved = stderr;
    stderr = out;
    int status = cscan(options, source.c_str(), symfile.c_str());
    stderr = saved;
    std::fclose(out);
    if (status != 0 && status != 1)
        std::abort();

    fz::call(in, {"msgdb", "init"});
    if (fz::call(in, {"msgdb", "load", errors}) != TCL_OK)
        std::abort(); // the scanner writes no tool lines
    fz::call(in, {"msgdb", "metrics", errors});
    std::vector<unsigned long> metrics = fz::numbers(in);
    // LF, CR and CR LF each end a line, as the front end counts them.
    unsigned long lines = 0;
    for (std::size_t i = 0; i < text.size(); i++)
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
            lines++;
    if (!text.empty() && text.back() != '\n' && text.back() != '\r')
        lines++;
    if (metrics.size() != 7 || metrics[6] > lines)
        fz::fail("line counts cover more lines than the file has",
                 "metrics {" + fz::result(in) + "}, lines " + std::to_string(lines));
    if (options.symbols == 0) {
        fz::call(in, {"apidb", "init"});
        if (fz::call(in, {"apidb", "load", symfile}) != TCL_OK)
            std::abort(); // nor symbol lines the loader refuses
    }
    return 0;
}
