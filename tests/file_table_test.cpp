#include "common/file_table.h"

#include <string>

#include <gtest/gtest.h>

namespace {

std::string processed(Tcl_Interp *interp, const char *arg)
{
    const char *argv[] = {"qv_processed_files", arg, nullptr};
    EXPECT_EQ(Qv_ProcessedFiles(nullptr, interp, arg ? 2 : 1, argv), TCL_OK);
    // Enumeration order is the table's own: compare as a sorted list.
    Tcl_Eval(interp, (std::string("lsort {") + Tcl_GetStringResult(interp) + "}").c_str());
    return Tcl_GetStringResult(interp);
}

TEST(ProcessedFiles, Filters)
{
    Tcl_Interp *interp = Tcl_CreateInterp();
    qv_FileTableClear();
    EXPECT_EQ(processed(interp, nullptr), "");
    for (const char *k : {"/u/a.c", "/usr/tdf/x.h", "/u/a.qvs", "/u/b.h"})
        qv_FileTableAdd(k);
    EXPECT_EQ(processed(interp, nullptr), "/u/a.c /u/b.h");
    EXPECT_EQ(processed(interp, "-all"), "/u/a.c /u/b.h /usr/tdf/x.h");
    EXPECT_EQ(processed(interp, "-cfiles"), "/u/a.c");
    EXPECT_EQ(processed(interp, "-other"), "/u/a.c /u/b.h");
    // Plain substring tests.
    qv_FileTableClear();
    for (const char *k : {"/u/lib.c/x.h", "/u/y.cc", "/u/z.h"})
        qv_FileTableAdd(k);
    EXPECT_EQ(processed(interp, "-cfiles"), "/u/lib.c/x.h /u/y.cc");
    Tcl_DeleteInterp(interp);
}

TEST(ProcessedFiles, NamesOutliveTheTable)
{
    qv_FileTableClear();
    const char *a = qv_FileTableAdd("/src/main.c");
    EXPECT_EQ(a, qv_InternName("/src/main.c"));
    qv_FileTableClear();
    EXPECT_STREQ(a, "/src/main.c");
    EXPECT_EQ(qv_FileTableAdd("/src/main.c"), a);
}

} // namespace
