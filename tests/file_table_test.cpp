#include "common/file_table.h"

#include <string>

#include <gtest/gtest.h>

namespace {

std::string processed(Tcl_Interp *interp, const char *arg)
{
    const char *argv[] = {"qv_processed_files", arg, nullptr};
    EXPECT_EQ(Qv_ProcessedFiles(qv_Files(interp), interp, arg ? 2 : 1, argv), TCL_OK);
    // Enumeration order is the table's own: compare as a sorted list.
    Tcl_Eval(interp, (std::string("lsort {") + Tcl_GetStringResult(interp) + "}").c_str());
    return Tcl_GetStringResult(interp);
}

TEST(ProcessedFiles, Filters)
{
    Tcl_Interp *interp = Tcl_CreateInterp();
    QvFiles &files = *qv_Files(interp);
    EXPECT_EQ(processed(interp, nullptr), "");
    for (const char *k : {"/u/a.c", "/usr/tdf/x.h", "/u/a.qvs", "/u/b.h"})
        qv_FileTableAdd(files, k);
    EXPECT_EQ(processed(interp, nullptr), "/u/a.c /u/b.h");
    EXPECT_EQ(processed(interp, "-all"), "/u/a.c /u/b.h /usr/tdf/x.h");
    EXPECT_EQ(processed(interp, "-cfiles"), "/u/a.c");
    EXPECT_EQ(processed(interp, "-other"), "/u/a.c /u/b.h");
    // Plain substring tests.
    qv_FileTableClear(files);
    for (const char *k : {"/u/lib.c/x.h", "/u/y.cc", "/u/z.h"})
        qv_FileTableAdd(files, k);
    EXPECT_EQ(processed(interp, "-cfiles"), "/u/lib.c/x.h /u/y.cc");
    Tcl_DeleteInterp(interp);
}

TEST(ProcessedFiles, NamesOutliveTheTable)
{
    Tcl_Interp *interp = Tcl_CreateInterp();
    QvFiles &files = *qv_Files(interp);
    const char *a = qv_FileTableAdd(files, "/src/main.c");
    EXPECT_EQ(a, qv_InternName(files, "/src/main.c"));
    qv_FileTableClear(files);
    EXPECT_STREQ(a, "/src/main.c");
    EXPECT_EQ(qv_FileTableAdd(files, "/src/main.c"), a);
    Tcl_DeleteInterp(interp);
}

// Each interpreter has its own table and names, made once and deleted with it.
TEST(ProcessedFiles, OnePerInterpreter)
{
    Tcl_Interp *a = Tcl_CreateInterp();
    Tcl_Interp *b = Tcl_CreateInterp();
    ASSERT_EQ(qv_Files(a), qv_Files(a));
    ASSERT_NE(qv_Files(a), qv_Files(b));
    const char *inA = qv_FileTableAdd(*qv_Files(a), "/u/a.c");
    qv_FileTableAdd(*qv_Files(b), "/u/b.c");
    EXPECT_EQ(processed(a, nullptr), "/u/a.c");
    EXPECT_EQ(processed(b, nullptr), "/u/b.c");
    EXPECT_NE(qv_InternName(*qv_Files(b), "/u/a.c"), inA);
    Tcl_DeleteInterp(a);
    EXPECT_EQ(processed(b, nullptr), "/u/b.c"); // interning enters nothing
    Tcl_DeleteInterp(b);
}

} // namespace
