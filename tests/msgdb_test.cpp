// The msgdb command as registered: one database for every interpreter of
// the process, messages to the interpreter of the call in progress.
#include <string>

#include <gtest/gtest.h>
#include <tcl.h>

#include "initqv.h"
#include "msgdb.h"

namespace {

std::string fixture(const std::string &name)
{
    return std::string(QV_TEST_SRC) + "/fixtures/msgdb/" + name;
}

std::string eval(Tcl_Interp *interp, const std::string &cmd, int *code = nullptr)
{
    int rc = Tcl_Eval(interp, cmd.c_str());
    if (code != nullptr)
        *code = rc;
    return Tcl_GetStringResult(interp);
}

std::string load(Tcl_Interp *interp, const std::string &name, int *code)
{
    const char *words[3] = {"msgdb", "load", nullptr};
    std::string path = fixture(name);
    words[2] = path.c_str();
    char *cmd = Tcl_Merge(3, words);
    std::string out = eval(interp, cmd, code);
    Tcl_Free(cmd);
    return out;
}

TEST(Msgdb, RegisteredWithoutClientDataOrDeleteProcedure)
{
    Tcl_Interp *interp = Tcl_CreateInterp();
    ASSERT_EQ(MSGDB_Init(interp), TCL_OK);
    Tcl_CmdInfo info;
    ASSERT_EQ(Tcl_GetCommandInfo(interp, "msgdb", &info), 1);
    EXPECT_EQ(info.isNativeObjectProc, 0);
    EXPECT_EQ(info.proc, MSGDB_msgdb);
    EXPECT_EQ(info.clientData, nullptr);
    EXPECT_EQ(info.deleteProc, nullptr);
    Tcl_DeleteInterp(interp);
}

TEST(Msgdb, OneDatabaseForAllInterpretersAndMessagesToTheCaller)
{
    qv_FileTableClear();
    Tcl_Interp *a = Tcl_CreateInterp();
    Tcl_Interp *b = Tcl_CreateInterp();
    ASSERT_EQ(MSGDB_Init(a), TCL_OK);
    ASSERT_EQ(MSGDB_Init(b), TCL_OK);
    int code;
    eval(a, "msgdb init");
    load(a, "a.qve", &code);
    ASSERT_EQ(code, TCL_OK);
    EXPECT_EQ(eval(b, "msgdb get msgid 3"), "A2");
    Tcl_ResetResult(a);
    EXPECT_EQ(load(b, "toollines.qve", &code), "{tchk: t.c: bad option} {tdfc: t.c: internal error} {tot_o: link failed}");
    EXPECT_EQ(code, TCL_ERROR);
    EXPECT_STREQ(Tcl_GetStringResult(a), "");
    EXPECT_EQ(eval(a, "lindex [msgdb stats] 0"), "8");
    Tcl_DeleteInterp(a);
    Tcl_DeleteInterp(b);
}

} // namespace
