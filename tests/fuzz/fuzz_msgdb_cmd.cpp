// msgdb with any arguments after a load: one command per input line, its
// words separated by tabs (the subcommand first).
#include "fuzz_common.h"
#include "interp.h"

#include <unistd.h>

#ifndef QV_FIXTURES
#error QV_FIXTURES names the fixture directory
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Tcl_Interp *in = fz::interp();
    static bool once = [] {
        // A load with a file name from the input reads only what is here.
        if (chdir(fz::scratch().c_str()) != 0)
            std::abort();
        return true;
    }();
    (void)once;
    static const std::string a = QV_FIXTURES "/msgdb/a.qve", b = QV_FIXTURES "/msgdb/b.qve";
    fz::call(in, {"msgdb", "init"});
    fz::call(in, {"msgdb", "filter", "off"});
    fz::call(in, {"msgdb", "filter", "type", "Warning Error Fatal"});
    fz::call(in, {"msgdb", "filter", "class", "Unknown Syntax Portability Implementation Tokenization CodeSet"});
    if (fz::call(in, {"msgdb", "load", a}) != TCL_OK || fz::call(in, {"msgdb", "load", b}) != TCL_OK)
        std::abort();
    std::string_view text(reinterpret_cast<const char *>(data), size);
    for (std::string_view line : fz::split(text, "\n"))
        fz::call(in, fz::words_of("msgdb", line, '\t'));
    return 0;
}
