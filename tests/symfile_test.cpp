#include "symfile.h"

#include <gtest/gtest.h>

TEST(SymFile, TheCheckersAndThePostScannersLines)
{
    std::string out;
    symFileLine(out, "de", "f.c", 3, 7, 0, "counter", "int const");
    symFileLine(out, "ce", "f.c", 12, 1, 0, "printf", "");
    symFileLine(out, "def", "f.c", 4, 4, 3, "main");
    symFileLine(out, "dm", "f.c", 1234, 1234, 3, "max");
    symFileShortLine(out, "hi", "f.c", 2, "<stdio.h>");
    EXPECT_EQ(out, "de\tf.c\t3\t7\tcounter\tint const\n"
                   "ce\tf.c\t12\t1\tprintf\n"
                   "def\tf.c\t  4\t  4\tmain\n"
                   "dm\tf.c\t1234\t1234\tmax\n"
                   "hi\tf.c\t2\t<stdio.h>\n");
}

TEST(SymFile, ARestStaysOnItsLine)
{
    std::string out;
    symFileLine(out, "t", "f.c", 1, 2, 0, "T", "struct {\r\n int x;\n}");
    EXPECT_EQ(out, "t\tf.c\t1\t2\tT\tstruct {   int x; }\n");
}
