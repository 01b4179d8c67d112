// The commands of qv_InitQVTools in two interpreters of one process: each
// interpreter's databases and processed files are its own, and deleting one
// leaves the other working.
#include "init.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <tcl.h>

namespace {

std::string eval(Tcl_Interp *interp, const std::string &script)
{
    EXPECT_EQ(Tcl_Eval(interp, script.c_str()), TCL_OK) << script << ": " << Tcl_GetStringResult(interp);
    return Tcl_GetStringResult(interp);
}

// Loads symbol file qvs and record file qve into interp's databases.
void loadBoth(Tcl_Interp *interp, const std::string &qvs, const std::string &qve)
{
    eval(interp, "apidb init; msgdb init");
    eval(interp, "apidb load {" + qvs + "}");
    eval(interp, "msgdb load {" + qve + "}");
}

TEST(Init, TwoInterpretersEachWithTheirOwnDatabases)
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "initXXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    std::filesystem::path dir = tmpl;
    std::ofstream(dir / "a.qvs") << "def a.c 3 1 fa\nce a.c 7 2 fa\n";
    std::ofstream(dir / "b.qvs") << "def b.c 4 1 fb\n";
    const std::string fixtures = std::string(QV_TEST_SRC) + "/fixtures/msgdb/";

    Tcl_Interp *a = Tcl_CreateInterp();
    Tcl_Interp *b = Tcl_CreateInterp();
    ASSERT_EQ(qv_InitQVTools(a), TCL_OK) << Tcl_GetStringResult(a);
    ASSERT_EQ(qv_InitQVTools(b), TCL_OK) << Tcl_GetStringResult(b);
    loadBoth(a, (dir / "a.qvs").string(), fixtures + "a.qve");
    loadBoth(b, (dir / "b.qvs").string(), fixtures + "b.qve");

    struct Expect {
        Tcl_Interp *interp;
        const char *ident, *otherIdent, *msgid, *records, *source, *otherSource;
    };
    auto check = [&](const Expect &e) {
        std::string idents = eval(e.interp, "apidb idents");
        EXPECT_NE(idents.find(e.ident), std::string::npos) << idents;
        EXPECT_EQ(idents.find(e.otherIdent), std::string::npos) << idents;
        EXPECT_EQ(eval(e.interp, "msgdb get msgid 1"), e.msgid);
        EXPECT_EQ(eval(e.interp, "lindex [msgdb stats] 0"), e.records);
        EXPECT_EQ(eval(e.interp, "expr {[lsearch [qv_processed_files] " + std::string(e.source) + "] >= 0}"), "1");
        EXPECT_EQ(eval(e.interp, "lsearch [qv_processed_files] " + std::string(e.otherSource)), "-1");
    };
    const Expect inA{a, "fa", "fb", "A1", "5", "a.c", "b.c"};
    const Expect inB{b, "fb", "fa", "B1", "2", "b.c", "a.c"};
    check(inA);
    check(inB);

    // One interpreter's reset empties its own file table alone.
    eval(a, "msgdb init");
    EXPECT_EQ(eval(a, "msgdb stats"), "0 0 0 0 0 0 0 0 0 0 0 0 0");
    check(inB);

    Tcl_DeleteInterp(a);
    check(inB);
    EXPECT_NE(eval(b, "apidb info fb"), "");
    Tcl_DeleteInterp(b);
    std::filesystem::remove_all(dir);
}

} // namespace
