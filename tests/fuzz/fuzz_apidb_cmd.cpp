// apidb with any arguments after a load and with a policy active: one
// command per input line, its words separated by tabs (the subcommand first).
// However policies were added and deleted, the count the loader goes by is
// that of the policies in effect.
#include "fuzz_common.h"
#include "interp.h"

#include "apidb/db.h"
#include "apidb/policy.h"

#include <filesystem>
#include <unistd.h>

#ifndef QV_FIXTURES
#error QV_FIXTURES names the fixture directory
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Tcl_Interp *in = fz::interp();
    static bool once = [] {
        // Loads and policies named by the input find only what is here, and
        // an error file they name is written here.
        if (chdir(fz::scratch().c_str()) != 0)
            std::abort();
        for (const char *f : {"info.qvs", "uses.qvs", "rules.pol", "rules.adb"})
            std::filesystem::copy_file(std::string(QV_FIXTURES "/apidb/") + f, f,
                                       std::filesystem::copy_options::overwrite_existing);
        return true;
    }();
    (void)once;
    fz::call(in, {"apidb", "init"});
    if (fz::call(in, {"apidb", "load", "info.qvs", "uses.qvs"}) != TCL_OK ||
        fz::call(in, {"apidb", "policy", "add", "rules.pol"}) != TCL_OK)
        std::abort();
    std::string_view text(reinterpret_cast<const char *>(data), size);
    for (std::string_view line : fz::split(text, "\n")) {
        std::vector<std::string> w = fz::words_of("apidb", line, '\t');
        fz::call(in, w);
    }
    Tcl_CmdInfo info;
    Tcl_GetCommandInfo(in, "apidb", &info);
    ApiDB *db = static_cast<ApiDB *>(info.clientData);
    if (db->policyCount != policyActive(db))
        fz::fail("the policy count differs from the policies in effect",
                 std::to_string(db->policyCount) + " counted, " + std::to_string(policyActive(db)) + " in effect");
    // Back to no policy, whatever the input added or removed.
    fz::call(in, {"apidb", "init"});
    fz::call(in, {"apidb", "debug", "off"});
    Tcl_HashSearch search;
    while (Tcl_HashEntry *e = Tcl_FirstHashEntry(apiTable(db, policyTab), &search))
        policyRemove(db, e);
    db->policyCount = 0;
    Tcl_UnsetVar(in, "MSG_Infobase", TCL_GLOBAL_ONLY);
    return 0;
}
