// A policy file and its annotation file, as two pieces of the input split at
// the first line "%%": the policy is added, checked against a symbol file
// that uses the identifiers policies name, and removed again.
#include "fuzz_common.h"
#include "interp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Tcl_Interp *in = fz::interp();
    static const std::string policy = fz::path("p.pol");
    static const std::string annotations = fz::path("p.adb");
    static const std::string symbols = fz::path("s.qvs");
    static const std::string errors = fz::path("s.qve");
    static bool once = [] {
        fz::write_file(symbols, "ct a.c 1 1 ansi.stdlib.getenv\n"
                                "ce a.c 2 1 x\n"
                                "le a.c 3 1 y\n"
                                "ct a.c 4 1 posix.unistd.fork\n");
        return true;
    }();
    (void)once;
    std::vector<std::string_view> parts =
        fz::split(std::string_view(reinterpret_cast<const char *>(data), size), "\n%%\n");
    fz::write_file(policy, parts[0]);
    fz::write_file(annotations, parts.size() > 1 ? parts[1] : std::string_view());

    fz::call(in, {"apidb", "init"});
    if (fz::call(in, {"apidb", "policy", "add", policy}) == TCL_OK) {
        fz::write_file(errors, "");
        fz::call(in, {"apidb", "load", "-f", errors, symbols});
        // What the check wrote loads as records, none of them so malformed
        // that the reader abandons the file.
        fz::call(in, {"msgdb", "init"});
        if (fz::call(in, {"msgdb", "load", errors}) != TCL_OK)
            fz::fail("the policy records do not load", fz::result(in));
        fz::call(in, {"msgdb", "stats", errors});
        if (fz::result(in).empty())
            fz::fail("the policy records made the reader abandon the file");
    }
    fz::call(in, {"apidb", "policy", "del", policy});
    Tcl_UnsetVar(in, "MSG_Infobase", TCL_GLOBAL_ONLY);
    return 0;
}
