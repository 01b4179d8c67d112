// The qvcc command as QVCC_init registers it: each interpreter has a driver
// of its own, with the installation root and environment directories it was
// registered with, and a fatal error is the command's error.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <tcl.h>
#include <unistd.h>

#include "qvcc/qvcc.h"

namespace fs = std::filesystem;

namespace {

std::string eval(Tcl_Interp *interp, const std::string &script, int *code = nullptr)
{
    int rc = Tcl_Eval(interp, script.c_str());
    if (code != nullptr)
        *code = rc;
    return Tcl_GetStringResult(interp);
}

// The errorCode of the error just returned.
std::string errorCode(Tcl_Interp *interp)
{
    Tcl_Obj *options = Tcl_GetReturnOptions(interp, TCL_ERROR);
    Tcl_IncrRefCount(options);
    Tcl_Obj *key = Tcl_NewStringObj("-errorcode", -1);
    Tcl_IncrRefCount(key);
    Tcl_Obj *code = nullptr;
    Tcl_DictObjGet(nullptr, options, key, &code);
    std::string text = code != nullptr ? Tcl_GetString(code) : "(none)";
    Tcl_DecrRefCount(key);
    Tcl_DecrRefCount(options);
    return text;
}

// A root with the checker double and the given mode files.
fs::path makeRoot(const fs::path &top, const std::string &name, std::initializer_list<const char *> modes)
{
    fs::path root = top / name;
    fs::create_directories(root / "lin_i386/bin");
    fs::create_directories(root / "lin_i386/env");
    fs::copy_file(fs::path(QV_TEST_SRC) / "fixtures/report/tchk_double.sh", root / "lin_i386/bin/tchk");
    fs::permissions(root / "lin_i386/bin/tchk", fs::perms::owner_all);
    for (const char *m : modes)
        std::ofstream(root / "lin_i386/env" / m) << "# mode\n";
    return root;
}

TEST(Qvcc, TwoInterpretersEachCheckWithTheirOwnDriver)
{
    std::string tmpl = (fs::path(testing::TempDir()) / "qvccXXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    fs::path top = tmpl;
    fs::path withA = makeRoot(top, "with", {"Xa"});
    fs::path without = makeRoot(top, "without", {});
    fs::create_directories(top / "work");
    std::ofstream(top / "work/a.c") << "int main(void) { return 0; }\n";
    fs::path oldcwd = fs::current_path();
    fs::current_path(top / "work");

    Tcl_Interp *one = Tcl_CreateInterp();
    Tcl_Interp *two = Tcl_CreateInterp();
    setenv("QUOVIS", withA.c_str(), 1);
    ASSERT_EQ(QVCC_init(one), TCL_OK);
    setenv("QUOVIS", without.c_str(), 1);
    ASSERT_EQ(QVCC_init(two), TCL_OK);
    // Each driver's messages go to a file of its own.
    eval(one, "set qvcc_messages [open one.out w]");
    eval(two, "set qvcc_messages [open two.out w]");
    int code = -1;
    for (Tcl_Interp *interp : {one, two}) {
        eval(interp, "qvcc -c -Xa a.c; close $qvcc_messages; unset qvcc_messages", &code);
        EXPECT_EQ(code, TCL_OK) << Tcl_GetStringResult(interp);
    }
    auto slurp = [](const char *name) {
        std::ifstream in(name);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(slurp("one.out"), "");
    EXPECT_EQ(slurp("two.out"), "qvreport: Warning: ignoring unknown compilation mode 'a'\n");

    // Other options in each: each parse and each post-scan has its own
    // results, the parser's warnings go to its own interpreter's messages,
    // and the scanner's records and symbol lines are of its own file.
    const char *text = "int main(void) { write(1, \"/tmp/x\", 6); return 0; }\n";
    std::ofstream(top / "work/one.c") << text;
    std::ofstream(top / "work/two.c") << text;
    eval(one, "set qvcc_messages [open one.out w]");
    eval(two, "set qvcc_messages [open two.out w]");
    // The command's effects on the process are its last call's: TCCDIR
    // names that interpreter's root; the result is empty, and the status
    // goes to the calling interpreter's qvcc_status.
    EXPECT_EQ(eval(one, "qvcc -c -X:code_set=warn -DONE one.c"), "");
    EXPECT_STREQ(std::getenv("TCCDIR"), withA.c_str());
    eval(one, "close $qvcc_messages; unset qvcc_messages", &code);
    EXPECT_EQ(code, TCL_OK) << Tcl_GetStringResult(one);
    eval(two, "set qvcc_status unset");
    EXPECT_EQ(eval(two, "qvcc -c -z -X:numeric_filedes=warn two.c"), "");
    EXPECT_STREQ(std::getenv("TCCDIR"), without.c_str());
    EXPECT_EQ(eval(two, "set qvcc_status"), "0");
    eval(two, "close $qvcc_messages; unset qvcc_messages", &code);
    EXPECT_EQ(code, TCL_OK) << Tcl_GetStringResult(two);
    EXPECT_EQ(slurp("one.out"), "");
    EXPECT_EQ(slurp("two.out"), "qvreport: Warning: Unknown option -z\n");
    std::string oneQve = slurp("one.qve"), twoQve = slurp("two.qve");
    EXPECT_NE(oneQve.find("-c -X:code_set=warn -DONE \n"), std::string::npos) << oneQve;
    EXPECT_NE(oneQve.find("\001QVCC_00006\001"), std::string::npos) << oneQve;
    EXPECT_EQ(oneQve.find("QVCC_00010"), std::string::npos) << oneQve;
    EXPECT_EQ(oneQve.find("two.c"), std::string::npos) << oneQve;
    EXPECT_NE(twoQve.find("-c -z -X:numeric_filedes=warn \n"), std::string::npos) << twoQve;
    EXPECT_NE(twoQve.find("\001QVCC_00010\001"), std::string::npos) << twoQve;
    EXPECT_EQ(twoQve.find("QVCC_00006"), std::string::npos) << twoQve;
    EXPECT_EQ(twoQve.find("one.c"), std::string::npos) << twoQve;
    EXPECT_EQ(slurp("one.qvs"), "def\tone.c\t  1\t  1\tmain\n");
    EXPECT_EQ(slurp("two.qvs"), "def\ttwo.c\t  1\t  1\tmain\n");

    // A fatal error is the command's, in its interpreter alone.
    std::string msg = eval(two, "qvcc missing.c", &code);
    EXPECT_EQ(code, TCL_ERROR);
    EXPECT_EQ(msg, "cannot find input file 'missing.c'");
    EXPECT_EQ(errorCode(two), "QVCC FATAL {cannot find input file 'missing.c'}");
    Tcl_DeleteInterp(two);
    eval(one, "qvcc -c a.c; set qvcc_status", &code);
    EXPECT_EQ(code, TCL_OK) << Tcl_GetStringResult(one);
    Tcl_DeleteInterp(one);

    fs::current_path(oldcwd);
    setenv("QUOVIS", QV_ROOT, 1);
    fs::remove_all(top);
}

TEST(Qvcc, WithoutARootRegistrationIsAFatalError)
{
    unsetenv("QUOVIS");
    Tcl_Interp *interp = Tcl_CreateInterp();
    EXPECT_EQ(QVCC_init(interp), TCL_ERROR);
    EXPECT_STREQ(Tcl_GetStringResult(interp), "QUOVIS not set in environment");
    EXPECT_EQ(errorCode(interp), "QVCC FATAL {QUOVIS not set in environment}");
    Tcl_DeleteInterp(interp);
    setenv("QUOVIS", QV_ROOT, 1);
}

} // namespace
