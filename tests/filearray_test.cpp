// The file-array commands as Mph_Init registers them: the open arrays are
// the interpreter's own, so that two interpreters in one process each see
// only theirs, and deleting one leaves the other's working.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <tcl.h>
#include <unistd.h>

#include "filearray/filearray.h"

namespace {

std::string eval(Tcl_Interp *interp, const std::string &script, int *code = nullptr)
{
    int rc = Tcl_Eval(interp, script.c_str());
    if (code != nullptr)
        *code = rc;
    return Tcl_GetStringResult(interp);
}

Tcl_Interp *withArrays()
{
    Tcl_Interp *interp = Tcl_CreateInterp();
    EXPECT_EQ(Mph_Init(interp), TCL_OK);
    return interp;
}

TEST(FileArrays, TwoInterpretersEachSeeOnlyTheirOwnArrays)
{
    std::string dir = testing::TempDir() + "/filearrayXXXXXX";
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    Tcl_Interp *one = withArrays();
    Tcl_Interp *two = withArrays();
    for (auto [interp, name, value] : {std::tuple{one, "one", "1"}, std::tuple{two, "two", "2"}}) {
        std::string path = dir + "/" + name;
        eval(interp, "set file_array_path {" + dir + "}; array set a {key " + value + " " + name + " x}");
        int code = -1;
        eval(interp, std::string("array set ") + name + " [array get a]; make_file_array " + name, &code);
        ASSERT_EQ(code, TCL_OK) << Tcl_GetStringResult(interp);
        eval(interp, "set id [open_file_array {" + path + ".mph}]", &code);
        ASSERT_EQ(code, TCL_OK) << Tcl_GetStringResult(interp);
    }
    EXPECT_EQ(eval(one, "read_file_array $id key"), "1");
    EXPECT_EQ(eval(two, "read_file_array $id key"), "2");
    EXPECT_EQ(eval(one, "read_file_array $id two"), "");
    // A channel of the other interpreter is no array here, nor is the
    // interpreter's own channel that is no array.
    eval(one, "set other [open {" + dir + "/two.mph}]");
    int code = -1;
    std::string msg = eval(one, "read_file_array $other key", &code);
    EXPECT_EQ(code, TCL_ERROR);
    EXPECT_NE(msg.find("not an array file"), std::string::npos) << msg;

    // Deleting one interpreter, with its arrays still open, leaves the other's.
    Tcl_DeleteInterp(one);
    EXPECT_EQ(eval(two, "read_file_array $id key"), "2");
    EXPECT_EQ(eval(two, "close_file_array $id", &code), "");
    EXPECT_EQ(code, TCL_OK);
    eval(two, "read_file_array $id key", &code);
    EXPECT_EQ(code, TCL_ERROR);
    Tcl_DeleteInterp(two);
    std::system(("rm -rf '" + dir + "'").c_str());
}

} // namespace
