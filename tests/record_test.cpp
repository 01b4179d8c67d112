#include "common/record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

// The record as a string, each separator shown as |.
static std::string shown(const char *begin, const char *end)
{
    std::string s(begin, end);
    for (char &c : s)
        if (c == REC_SEP)
            c = '|';
    return s;
}

TEST(Record, FieldsByNameWriteTheSkippedOnesEmpty)
{
    // The post-scanner's and the policies' layouts: no standard reference,
    // reasons with only a class and a text or only a text.
    char buf[recordBound(100)];
    RecordWriter w;
    recordBegin(&w, buf);
    recordField(&w, REC_FILE, "f.c");
    recordField(&w, REC_TYPE, "Warning");
    recordField(&w, REC_MSGID, "QVCC_00002");
    recordNumber(&w, REC_LINE, 17);
    recordField(&w, REC_SOURCE, "src");
    recordField(&w, REC_CLASS, "CodeSet");
    recordField(&w, REC_MESSAGE, "msg");
    recordField(&w, recordReasonField(0, REC_REASON_CLASS), "CodeSet");
    recordField(&w, recordReasonField(0, REC_REASON_TEXT), "why");
    recordField(&w, recordReasonField(1, REC_REASON_TEXT), "and");
    EXPECT_EQ(shown(buf, recordEnd(&w)), "@f.c|Warning|QVCC_00002|17|src||CodeSet|msg||CodeSet|why|||and\n");
}

TEST(Record, SeparatorBytesOfATextBecomeTheStandIn)
{
    char buf[recordBound(64)];
    RecordWriter w;
    recordBegin(&w, buf);
    recordField(&w, REC_FILE, "a\001b.c");
    recordField(&w, REC_TYPE, "Error");
    recordField(&w, REC_MESSAGE, "\001x\001\001", 4);
    recordField(&w, REC_MESSAGE, " more\001");
    EXPECT_EQ(shown(buf, recordEnd(&w)), "@a?b.c|Error||||||?x?? more?\n");

    char text[] = "\001\001a\001";
    recordClean(text, 3); // only the bytes given
    EXPECT_STREQ(text, "??a\001");
}

TEST(Record, LineCountsLine)
{
    char buf[recordBound(60)];
    const int counts[4] = {1, 20, 0, 4000};
    EXPECT_EQ(shown(buf, recordLineCounts(buf, "dir/f\001.c", counts)), "@dir/f?.c|LineCounts|1 20 0 4000\n");
}

TEST(Record, TheBoundHoldsEveryFieldAndReason)
{
    // Every field and reason of one byte, and the longest line number.
    std::string buf(recordBound(20 + 20), '\0');
    RecordWriter w;
    recordBegin(&w, buf.data());
    int last = recordReasonField(REC_MAX_REASONS - 1, REC_REASON_TEXT);
    for (int f = REC_FILE; f <= last; f++)
        if (f == REC_LINE)
            recordNumber(&w, f, ~0ul);
        else
            recordField(&w, f, "x");
    size_t n = (size_t)(recordEnd(&w) - buf.data());
    EXPECT_LE(n, buf.size());
    EXPECT_EQ(std::count(buf.begin(), buf.begin() + (long)n, REC_SEP), last);
}
