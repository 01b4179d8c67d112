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

// The loader takes at most SYMFILE_LINE_MAX characters as one line: a longer
// rest (the type of a function of many parameters) is cut so that its tail
// never comes back as a line of its own, and never inside a character.
TEST(SymFile, ALongRestIsCutToTheLoadersLine)
{
    const std::string head = "def\tf.c\t3\t5\tf\t";
    struct Case {
        std::string rest;
        size_t line; // characters, the newline included
    } cases[] = {
        {std::string(3000, 'x'), SYMFILE_LINE_MAX},
        {std::string(SYMFILE_LINE_MAX - 1 - head.size(), 'x'), SYMFILE_LINE_MAX},
        {std::string(SYMFILE_LINE_MAX - 2 - head.size(), 'x'), SYMFILE_LINE_MAX - 1},
        // A two-byte character across the end goes whole to the cut.
        {std::string(SYMFILE_LINE_MAX - 2 - head.size(), 'x') + "\xc3\xa9" + "tail", SYMFILE_LINE_MAX - 1},
    };
    for (const Case &c : cases) {
        std::string out = "earlier line\n";
        symFileLine(out, "def", "f.c", 3, 5, 0, "f", c.rest.c_str());
        std::string line = out.substr(13);
        EXPECT_EQ(line.size(), c.line) << c.rest.size();
        EXPECT_EQ(line.compare(0, head.size(), head), 0);
        EXPECT_EQ(line.back(), '\n');
        EXPECT_EQ(line.find('\n'), line.size() - 1);
        EXPECT_EQ(line.substr(head.size(), line.size() - head.size() - 1), c.rest.substr(0, line.size() - head.size() - 1));
    }
    // No room left for any of the rest: the line ends after the identifier.
    std::string out;
    std::string ident(SYMFILE_LINE_MAX - 12, 'i');
    symFileLine(out, "ce", "f.c", 1, 1, 0, ident.c_str(), "int");
    EXPECT_EQ(out, "ce\tf.c\t1\t1\t" + ident + "\n");
}
