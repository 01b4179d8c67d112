#include "common/record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>
#include <utility>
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

namespace {

// The separators one at a time, as a plain scanner finds them.
struct PlainScan {
    char *at, *end;
    char *next()
    {
        char *sep = static_cast<char *>(std::memchr(at, REC_SEP, (size_t)(end - at)));
        if (sep == nullptr)
            return at = end;
        at = sep + 1;
        return sep;
    }
};

// Writes each field as name[reason]=text; answers as told for one name.
struct Recorder {
    std::string seen;
    int stopAt = -1;
    RecordStep answer = REC_STEP_ON;
    template <int name> RecordStep field(int reason, char *b, char *e)
    {
        seen += std::to_string(name) + (name >= REC_REASON_SECTION ? "[" + std::to_string(reason) + "]" : "") + "=" +
                std::string(b, e) + " ";
        return name == stopAt ? answer : REC_STEP_ON;
    }
    void counts(std::string_view n) { seen += "counts=" + std::string(n) + " "; }
};

// Walks the record written with | for each separator (after its "@").
std::pair<RecordRead, std::string> walk(std::string line, int stopAt = -1, RecordStep answer = REC_STEP_ON)
{
    std::replace(line.begin(), line.end(), '|', REC_SEP);
    PlainScan scan{line.data(), line.data() + line.size()};
    Recorder r;
    r.stopAt = stopAt;
    r.answer = answer;
    RecordRead got = recordWalk(line.data(), line.data() + line.size(), scan, r);
    return {got, r.seen};
}

} // namespace

TEST(Record, TheReaderNamesFieldsByPositionEmptyOnesCounted)
{
    struct Case {
        std::string line;
        RecordRead read;
        std::string seen;
    } cases[] = {
        {"f.c|Warning|ID|3|src|ISO 1|Syntax|msg|sec|Syntax|why", RECORD_WHOLE,
         "0=f.c 1=Warning 2=ID 3=3 4=src 5=ISO 1 6=Syntax 7=msg 8[0]=sec 9[0]=Syntax 10[0]=why "},
        // Empty fields name nothing; a record may end anywhere.
        {"|Error||7", RECORD_WHOLE, "1=Error 3=7 "},
        {"f.c|Warning||||||m|||a|||b", RECORD_WHOLE, "0=f.c 1=Warning 7=m 10[0]=a 10[1]=b "},
        // The fifth reason and what follows are not read.
        {"f|Warning|||||||||1|||2|||3|||4|||5", RECORD_WHOLE,
         "0=f 1=Warning 10[0]=1 10[1]=2 10[2]=3 10[3]=4 "},
        // Three empty fields after a reason reach the end of the reasons.
        {"f|Warning||||||m|||a||||x", RECORD_WHOLE, "0=f 1=Warning 7=m 10[0]=a "},
        {"f.c|LineCounts|50 10 2 8", RECORD_ENDED, "0=f.c counts=50 10 2 8 "},
        {"f.c|LineCounts", RECORD_WHOLE, "0=f.c "},
        // Past the format's positions, or at a LineCounts place without one.
        {"f.c|LineCounts||1 2", RECORD_MALFORMED, "0=f.c "},
        {"f|Warning||||||m|||a|||||x", RECORD_MALFORMED, "0=f 1=Warning 7=m 10[0]=a "},
        {"f|Warning||||||m||s|c|t|||||x", RECORD_MALFORMED, "0=f 1=Warning 7=m 9[0]=s 10[0]=c 8[1]=t "},
    };
    for (const Case &c : cases) {
        auto [read, seen] = walk(c.line);
        EXPECT_EQ(read, c.read) << c.line;
        EXPECT_EQ(seen, c.seen) << c.line;
    }
    // The visitor ends a record, or finds it malformed.
    EXPECT_EQ(walk("f|Warning|ID|3", REC_MSGID, REC_STEP_END), std::make_pair(RECORD_ENDED, std::string("0=f 1=Warning 2=ID ")));
    EXPECT_EQ(walk("f|Bad|ID", REC_TYPE, REC_STEP_MALFORMED).first, RECORD_MALFORMED);
}

TEST(Record, LineCountsNumbersAsTheReaderTakesThem)
{
    struct Case {
        const char *text;
        unsigned counts[4];
    } cases[] = {
        {"50 10 2 8", {50, 10, 2, 8}},
        {"  7\t8", {7, 8, 9, 9}},
        {"1 x 3 4", {1, 9, 9, 9}},
        {"99999999999 1 2 3", {UINT_MAX, 1, 2, 3}},
        {"", {9, 9, 9, 9}},
    };
    for (const Case &c : cases) {
        unsigned got[4] = {9, 9, 9, 9};
        recordReadCounts(c.text, got);
        EXPECT_TRUE(std::equal(got, got + 4, c.counts)) << c.text;
    }
}
