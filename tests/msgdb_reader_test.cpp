// The error-record reader: line kinds, the field walk, duplicates, counters
// and the reset of the database.
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <tcl.h>

#include "common/file_table.h"
#include "common/record.h"
#include "msgdb/msgdb.h"
#include "msgdb/reader.h"

namespace {

// One interpreter and its message database for the whole program, as the
// reader's tests share them.
Tcl_Interp *theInterp()
{
    static Tcl_Interp *interp = Tcl_CreateInterp();
    return interp;
}

QvFiles &files()
{
    return *qv_Files(theInterp());
}

MsgDatabase &db()
{
    static MsgDatabase *d = [] {
        MsgDatabase *m = new MsgDatabase;
        m->files = &files();
        return m;
    }();
    return *d;
}

std::string fixture(const std::string &name)
{
    return std::string(QV_TEST_SRC) + "/fixtures/msgdb/" + name;
}

// The source name the reader derives from a fixture's path.
std::string derived(const std::string &name)
{
    std::string s = fixture(name);
    return mapName(db(), s);
}

typedef std::vector<std::pair<std::string, std::string>> Reasons;

Reasons reasonsOf(const ErrRecord *r)
{
    Reasons out;
    for (int i = 0; i < r->reasonCount; i++)
        out.emplace_back(r->reasons[i], r->reasonTexts[i]);
    return out;
}

const ErrCounts *countsOf(const std::string &name)
{
    Tcl_HashEntry *f = Tcl_FindHashEntry(&files().qv_FileTable, name.c_str());
    if (f == nullptr)
        return nullptr;
    Tcl_HashEntry *e = Tcl_FindHashEntry(&db().FileTab, static_cast<const char *>(Tcl_GetHashValue(f)));
    return e ? static_cast<const ErrCounts *>(Tcl_GetHashValue(e)) : nullptr;
}

class Reader : public ::testing::Test {
protected:
    Tcl_Interp *interp = theInterp();
    void SetUp() override
    {
        db().Tinterp = interp;
        Tcl_ResetResult(interp);
        initErrorDB(db());
    }
    int load(const std::string &name) { return readFile(db(), fixture(name).c_str()); }
    std::string result() { return Tcl_GetStringResult(interp); }
};

TEST_F(Reader, EveryLineKind)
{
    ASSERT_EQ(load("kinds.qve"), 1);
    EXPECT_EQ(result(), "");
    ASSERT_EQ(db().recno, 2u);
    const ErrRecord *r = getRecPtr(db(), 1);
    EXPECT_STREQ(r->file, "k.c");
    EXPECT_STREQ(r->expanded->key, "Warning: msg");
    const ErrRecord *fatal = getRecPtr(db(), 2);
    EXPECT_EQ(fatal->file, qv_InternName(files(), derived("kinds.qve").c_str()));
    EXPECT_EQ(fatal->type, 2);
    EXPECT_EQ(fatal->line, 0);
    EXPECT_STREQ(fatal->expanded->key, "Fatal: Fatal processing error");
    EXPECT_EQ(reasonsOf(fatal), (Reasons{{"Fatal processing error", "Unable to recover from this error"}}));
    const ErrCounts *c = countsOf(derived("kinds.qve"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(std::vector<unsigned>(c->lineCounts, c->lineCounts + 4), (std::vector<unsigned>{10, 2, 3, 4}));
    EXPECT_EQ(c->records, 2u);
}

struct FieldCase {
    const char *file; // null: the name derived from the fixture
    const char *expanded;
    const char *msgid;
    int line;
    const char *srctxt;
    const char *stdref;
    int errClass;
    int subClass;
    Reasons reasons;
};

std::string repeat(const char *piece, int n)
{
    std::string s;
    while (n-- > 0)
        s += piece;
    return s;
}

TEST_F(Reader, FieldRulesByPosition)
{
    // Wider than the current record's 268-byte id, 80-byte reference and label.
    static const std::string wideId = repeat("MSGID67890", 30);
    static const std::string wideRef = "ISO " + repeat("ref4567890", 10);
    static const std::string wideLabel = "See std section: " + repeat("section890", 10) + "  class: Syntax";
    const FieldCase cases[] = {
        {"f.c", "Warning: msg", "X1", 12, "src", "None", 1, 0, {}},
        {"f.c", "Fatal: no type", "X2", 2, "src", "None", 1, 0, {}},
        {"f.c", "Error: ** RECORD PROCESSING ERROR **", "X3", 3, "", "None", 0, 0, {}},
        {"f.c", "Error: ansi ref", "X4", 4, "src", "None", 2, 0, {}},
        {"f.c", "Error: iso ref", "X5", 5, "src", "ISO[7.1]", 2, SUB_STANDARD, {}},
        {"f.c", "Error: xpg ref", "X6", 6, "src", "XPG4 sys", 3, SUB_STANDARD, {}},
        {"f.c", "Warning: tok reason", "X7", 7, "src", "None", 1, SUB_TOKENIZATION,
         {{"Tokenization  class: Tokenization", "trigraph"}}},
        {"f.c", "Warning: five", "X8", 8, "src", "None", 2, 0,
         {{"See std section: s1  class: Syntax", "r1"},
          {"See std section: s2  class: Portability", "r2"},
          {"See std section: s3  class: Implementation", "r3"},
          {"See std section: s4  class: CodeSet", "r4"}}},
        {"f.c", "Warning: half reason", "X9", 9, "src", "None", 2, 0, {{"See std section: s1  class: Syntax", "r1"}}},
        {"f.c", "Warning: breaks", "X10", 10, "one\ntwo\nthree", "None", 5, 0, {}},
        {"f.c", "Error: british", "X11", 11, "src", "None", 0, 0, {}},
        // the consequential error gives no record; the bare line-count line a default one
        {"f.c", "Fatal: ** RECORD PROCESSING ERROR **", "", 0, "", "None", 0, 0, {}},
        {nullptr, "Error: no file", "X14", 14, "src", "None", 1, 0, {}},
        {"f.c", "Error: policy", "X15", 15, "src", "None", 2, 0, {{"", "first reason"}, {"", "second reason"}}},
        {"f.c", "Error: tok record", "X16", 16, "src", "ISO 1", 4, SUB_STANDARD,
         {{"Tokenization  class: Tokenization", "own class"}}},
        {"f.c", "Error: class word unknown", "X17", 17, "src", "None", 0, 0,
         {{"", "r"}, {"See std section: after  class: Unknown", "fourth"}}},
        {"f.c", "Error: wide values", wideId.c_str(), 18, "src", wideRef.c_str(), 1, SUB_STANDARD,
         {{wideLabel, "wide label"}}},
    };
    ASSERT_EQ(load("fields.qve"), 1);
    ASSERT_EQ(db().recno, sizeof cases / sizeof cases[0]);
    std::string dflt = derived("fields.qve");
    for (unsigned n = 1; n <= db().recno; n++) {
        const FieldCase &c = cases[n - 1];
        const ErrRecord *r = getRecPtr(db(), n);
        SCOPED_TRACE("record " + std::to_string(n));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->number, n);
        EXPECT_STREQ(r->file, c.file ? c.file : dflt.c_str());
        EXPECT_STREQ(r->expanded->key, c.expanded);
        EXPECT_STREQ(r->msgid, c.msgid);
        EXPECT_EQ(r->line, c.line);
        EXPECT_STREQ(r->srctxt, c.srctxt);
        EXPECT_STREQ(r->stdref, c.stdref);
        EXPECT_EQ(r->errClass, c.errClass);
        EXPECT_EQ(r->subClass, c.subClass);
        EXPECT_EQ(reasonsOf(r), c.reasons);
    }
    // A tokenization reason counts its Syntax record under both classes.
    const ErrCounts *t = countsOf(dflt);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->records, 17u);
    EXPECT_EQ(t->fatals, 2u);
    EXPECT_EQ(t->errors, 10u);
    EXPECT_EQ(t->warnings, 5u);
    EXPECT_EQ(t->syntax, 5u);
    EXPECT_EQ(t->portability, 5u);
    EXPECT_EQ(t->implementation, 1u);
    EXPECT_EQ(t->tokenization, 2u);
    EXPECT_EQ(t->codeset, 1u);
    EXPECT_EQ(t->unknown, 4u);
    EXPECT_EQ(t->standard, 4u);
    EXPECT_EQ(db().Totals.records, 17u);
}

TEST_F(Reader, AbandoningKeepsEarlierRecordsAndDropsTheCounters)
{
    const struct {
        const char *file;
        const char *result;
    } cases[] = {
        {"abandon_type.qve", ""},
        {"abandon_line.qve", ""},
        {"abandon_position.qve", ""},
        {"abandon_linecounts.qve", ""}, // a diagnostic's stray field is no line count
        {"abandon_after_tool.qve", "{tchk: a.c: cannot read}"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        SetUp();
        EXPECT_EQ(load(c.file), 1);
        EXPECT_EQ(result(), c.result);
        ASSERT_EQ(db().recno, 1u);
        EXPECT_STREQ(getRecPtr(db(), 1)->msgid, "A1");
        EXPECT_EQ(db().FileTab.numEntries, 0);
        EXPECT_EQ(db().Totals.records, 0u);
        // the derived name is entered all the same
        EXPECT_NE(Tcl_FindHashEntry(&files().qv_FileTable, derived(c.file).c_str()), nullptr);
    }
}

TEST_F(Reader, ToolLinesFailTheLoadAfterStoringEverything)
{
    EXPECT_EQ(load("toollines.qve"), 0);
    EXPECT_EQ(result(), "{tchk: t.c: bad option} {tdfc: t.c: internal error} {tot_o: link failed}");
    ASSERT_EQ(db().recno, 3u);
    EXPECT_STREQ(getRecPtr(db(), 3)->msgid, "T3");
    const ErrCounts *c = countsOf(derived("toollines.qve"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->records, 3u);
    EXPECT_EQ(db().Totals.records, 3u);
}

TEST_F(Reader, DuplicateIdentityIsFileLineMessageAndReasonTexts)
{
    ASSERT_EQ(load("duplicates.qve"), 1);
    // Lines 2 to 4 repeat line 1 up to message id, source text, standard
    // reference, class and a reason's class: dropped. The others differ in
    // a reason text, the number of reasons, line, file, type or message.
    std::vector<std::string> kept;
    for (const ErrRecord *r = db().RecList; r != nullptr; r = r->next) {
        std::string k = std::string(r->file) + ":" + std::to_string(r->line) + " " + r->expanded->key;
        for (int i = 0; i < r->reasonCount; i++)
            k += std::string(" /") + r->reasonTexts[i];
        kept.push_back(k);
    }
    EXPECT_EQ(kept, (std::vector<std::string>{
                        "d.c:1 Error: msg 'x' /r1",
                        "d.c:1 Error: msg 'x' /r2",
                        "d.c:1 Error: msg 'x'",
                        "d.c:2 Error: msg 'x' /r1",
                        "e.c:1 Error: msg 'x' /r1",
                        "d.c:1 Warning: msg 'x' /r1",
                        "d.c:1 Error: msg 'y' /r1",
                    }));
    const ErrRecord *first = getRecPtr(db(), 1);
    EXPECT_STREQ(first->msgid, "D1");
    EXPECT_STREQ(first->stdref, "None");
    EXPECT_EQ(first->errClass, 1);
    EXPECT_EQ(db().Totals.records, 7u);
    EXPECT_EQ(db().EXPtotal, 3u);
    EXPECT_EQ(db().UXPtotal, 2u);
    for (unsigned n = 1; n <= db().recno; n++)
        EXPECT_EQ(getRecPtr(db(), n)->number, n);
}

TEST_F(Reader, SecondLoadOfTheSameFileAddsNothing)
{
    ASSERT_EQ(load("a.qve"), 1);
    ErrCounts before = db().Totals;
    unsigned records = db().recno;
    ASSERT_EQ(load("a.qve"), 1);
    EXPECT_EQ(db().recno, records);
    EXPECT_EQ(db().Totals.records, before.records);
    EXPECT_EQ(db().Totals.lineCounts[0], before.lineCounts[0]);
    EXPECT_EQ(db().FileTab.numEntries, 1);
    EXPECT_EQ(db().RecListTail, getRecPtr(db(), records));
}

TEST_F(Reader, LineCountsOverwriteTheNumbersGiven)
{
    ASSERT_EQ(load("linecounts.qve"), 1);
    const ErrCounts *c = countsOf(derived("linecounts.qve"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(std::vector<unsigned>(c->lineCounts, c->lineCounts + 4), (std::vector<unsigned>{7, 8, 30, 40}));
    EXPECT_EQ(c->records, 1u);
    EXPECT_EQ(db().Totals.lineCounts[2], 30u);
}

TEST_F(Reader, EmptyFileEntersZeroCounters)
{
    ASSERT_EQ(load("empty.qve"), 1);
    EXPECT_EQ(db().recno, 0u);
    EXPECT_EQ(db().RecList, nullptr);
    const ErrCounts *c = countsOf(derived("empty.qve"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->records, 0u);
}

TEST_F(Reader, LongLineIsReadInPiecesOf2047Bytes)
{
    ASSERT_EQ(load("longline.qve"), 1);
    ASSERT_EQ(db().recno, 2u);
    std::string head = "@long.c\001Error\001LONG\0011\001src\001\001Syntax\001";
    EXPECT_EQ(std::string(getRecPtr(db(), 1)->expanded->key).size(), std::string("Error: ").size() + 2047 - head.size());
    EXPECT_STREQ(getRecPtr(db(), 2)->msgid, "AFTER");
}

TEST_F(Reader, ThePiecesAfterTheFirstOfALongLineAreNeverRecords)
{
    // The 2048th byte of the first line is "@": the piece from there looks
    // like a record with an unknown type word.
    std::string head = "@long.c\001Error\001LONG\0011\001src\001\001Syntax\001";
    std::string text = head + std::string(2047 - head.size(), 'x') + "@x\001Bogus\001rest\n" +
                       "@long.c\001Error\001AFTER\0012\001src\001\001Syntax\001after\n";
    std::string path = std::string(testing::TempDir()) + "/piece_record.qve";
    {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    ASSERT_EQ(readFile(db(), path.c_str()), 1);
    ASSERT_EQ(db().recno, 2u);
    EXPECT_STREQ(getRecPtr(db(), 2)->msgid, "AFTER");
    EXPECT_EQ(db().Totals.records, 2u); // the file was not abandoned
    std::remove(path.c_str());
}

TEST_F(Reader, UnreadableFileFailsWithTheSystemMessage)
{
    EXPECT_EQ(load("no-such-file.qve"), 0);
    int n;
    const char **words;
    ASSERT_EQ(Tcl_SplitList(nullptr, result().c_str(), &n, &words), TCL_OK);
    EXPECT_EQ(n, 1);
    EXPECT_NE(std::string(words[0]).find("no such file"), std::string::npos) << words[0];
    Tcl_Free(reinterpret_cast<char *>(words));
    EXPECT_EQ(db().recno, 0u);
}

TEST_F(Reader, UnexpandedMessagesReplaceQuotedParts)
{
    ASSERT_EQ(load("quotes.qve"), 1);
    const char *expect[] = {"Warning: value [*] of [*] unused", "Error: it''s [*]", "Error: no quotes"};
    for (unsigned n = 1; n <= 3; n++)
        EXPECT_STREQ(static_cast<const char *>(Tcl_GetHashKey(&db().UXPerrTab, getRecPtr(db(), n)->unexpanded)),
                     expect[n - 1]);
    EXPECT_EQ(db().UXPtotal, 3u);
}

TEST_F(Reader, MapNameChangesOnlyALastQveExtension)
{
    const std::pair<const char *, const char *> cases[] = {
        {"dir/f.qve", "dir/f.c"}, {"f.qve.bak", "f.qve.bak"}, {"f.c", "f.c"},
        {"f.QVE", "f.QVE"},       {"fqve", "fqve"},
    };
    for (const auto &c : cases) {
        std::string s = c.first;
        EXPECT_EQ(mapName(db(), s), c.second);
    }
}

TEST_F(Reader, RecordsAreNumberedAcrossFilesAndFoundByNumber)
{
    // Enough records to span storage blocks, in two files.
    std::string dir = testing::TempDir();
    for (int f = 0; f < 2; f++) {
        std::ofstream out(dir + "/many" + std::to_string(f) + ".qve");
        for (int i = 0; i < 20000; i++)
            out << "@m.c\001Warning\001M\001" << i << "\001\001\001Syntax\001file " << f << "\n";
    }
    ASSERT_EQ(readFile(db(), (dir + "/many0.qve").c_str()), 1);
    ASSERT_EQ(readFile(db(), (dir + "/many1.qve").c_str()), 1);
    ASSERT_EQ(db().recno, 40000u);
    unsigned n = 0;
    for (const ErrRecord *r = db().RecList; r != nullptr; r = r->next) {
        n++;
        ASSERT_EQ(getRecPtr(db(), n), r);
        ASSERT_EQ(r->number, n);
    }
    EXPECT_EQ(n, 40000u);
    EXPECT_EQ(getRecPtr(db(), 0), nullptr);
    EXPECT_EQ(getRecPtr(db(), -1), nullptr);
    EXPECT_EQ(getRecPtr(db(), 40001), nullptr);
    EXPECT_EQ(getRecPtr(db(), 20001)->line, 0);
    EXPECT_STREQ(getRecPtr(db(), 20001)->expanded->key, "Warning: file 1");
}

TEST_F(Reader, ReasonLabelsOfOneSectionFollowEachClass)
{
    // One section under every kind of class field, twice over: the labels
    // made for the first record must not leak into another class's.
    std::string path = std::string(testing::TempDir()) + "/labels.qve";
    {
        std::ofstream out(path, std::ios::binary);
        for (int line = 1; line <= 2; line++)
            out << "@l.c\001Error\001L\001" << line << "\001src\001\001Syntax\001m"
                << "\0015.1\001Syntax\001a\0015.1\001Portability\001b\0015.1\001\001c\0015.1\001Tokenization\001d\n"
                << "@l.c\001Error\001L\001" << line + 10 << "\001src\001\001Syntax\001m"
                << "\001\001Syntax\001e\0015.1\001Bogus\001f\0015.2\001Syntax\001g\n";
    }
    ASSERT_EQ(readFile(db(), path.c_str()), 1);
    ASSERT_EQ(db().recno, 4u);
    const Reasons first = {{"See std section: 5.1  class: Syntax", "a"},
                           {"See std section: 5.1  class: Portability", "b"},
                           {"See std section: 5.1", "c"},
                           {"Tokenization  class: Tokenization", "d"}};
    const Reasons second = {{"  class: Syntax", "e"},
                            {"See std section: 5.1  class: Unknown", "f"},
                            {"See std section: 5.2  class: Syntax", "g"}};
    EXPECT_EQ(reasonsOf(getRecPtr(db(), 1)), first);
    EXPECT_EQ(reasonsOf(getRecPtr(db(), 2)), second);
    EXPECT_EQ(reasonsOf(getRecPtr(db(), 3)), first);
    EXPECT_EQ(reasonsOf(getRecPtr(db(), 4)), second);
    std::remove(path.c_str());
}

TEST_F(Reader, RecordsOfAFileLargerThanTheReadBufferKeepTheirTexts)
{
    // Several megabytes: records are read on across many refills of the
    // reader's buffer, and each keeps its own texts.
    std::string path = std::string(testing::TempDir()) + "/large.qve";
    const int lines = 60000;
    {
        std::ofstream out(path, std::ios::binary);
        for (int i = 1; i <= lines; i++)
            out << "@big.c\001Warning\001B" << i << "\001" << i << "\001source text " << i
                << " \002continued\001\001Syntax\001message " << i % 97 << "\001\001\001reason " << i % 13
                << "\001\001\001" << std::string(i % 50, 'r') << "\n";
    }
    ASSERT_EQ(readFile(db(), path.c_str()), 1);
    ASSERT_EQ(db().recno, (unsigned)lines);
    for (int i = 1; i <= lines; i++) {
        const ErrRecord *r = getRecPtr(db(), i);
        ASSERT_EQ(r->msgid, "B" + std::to_string(i));
        ASSERT_EQ(r->srctxt, "source text " + std::to_string(i) + " \ncontinued");
        ASSERT_EQ(r->expanded->key, "Warning: message " + std::to_string(i % 97));
        ASSERT_EQ(r->reasonCount, i % 50 ? 2 : 1);
        ASSERT_EQ(std::string(r->reasonTexts[0]), "reason " + std::to_string(i % 13));
        if (i % 50) {
            ASSERT_EQ(std::string(r->reasonTexts[1]), std::string(i % 50, 'r'));
        }
    }
    EXPECT_EQ(db().EXPtotal, 97u);
    std::remove(path.c_str());
}

TEST_F(Reader, ResetEmptiesEverythingAndKeepsOtherNamesValid)
{
    const char *apiName = qv_FileTableAdd(files(), "api/held.c");
    ASSERT_EQ(load("a.qve"), 1);
    ASSERT_GT(db().recno, 0u);
    initErrorDB(db());
    EXPECT_EQ(db().recno, 0u);
    EXPECT_EQ(db().RecList, nullptr);
    EXPECT_EQ(getRecPtr(db(), 1), nullptr);
    EXPECT_EQ(files().qv_FileTable.numEntries, 0);
    EXPECT_EQ(db().FileTab.numEntries, 0);
    EXPECT_EQ(db().EXPtotal + db().UXPtotal + db().Totals.records, 0u);
    EXPECT_STREQ(apiName, "api/held.c");
    // numbering starts again at 1
    ASSERT_EQ(load("a.qve"), 1);
    EXPECT_EQ(getRecPtr(db(), 1)->number, 1u);
}

// What the record writer writes, the reader takes field by field: every
// field and reason, a separator byte of a text as its stand-in, the source
// text's line breaks; and a record as long as one piece is read whole.
TEST_F(Reader, WhatTheRecordWriterWritesIsReadBack)
{
    std::string buf(recordBound(4096), '\0');
    RecordWriter w;
    recordBegin(&w, buf.data());
    recordField(&w, REC_FILE, "w.c");
    recordField(&w, REC_TYPE, "Error");
    recordField(&w, REC_MSGID, "W1");
    recordNumber(&w, REC_LINE, 31);
    recordField(&w, REC_SOURCE, "one\002two");
    recordField(&w, REC_STDREF, "ISO[6.4]");
    recordField(&w, REC_CLASS, "Portability");
    recordField(&w, REC_MESSAGE, "split\001not");
    for (int i = 0; i < REC_MAX_REASONS; i++) {
        recordField(&w, recordReasonField(i, REC_REASON_SECTION), std::to_string(i).c_str());
        recordField(&w, recordReasonField(i, REC_REASON_CLASS), "Syntax");
        recordField(&w, recordReasonField(i, REC_REASON_TEXT), ("r" + std::to_string(i)).c_str());
    }
    std::string record(buf.data(), recordEnd(&w));
    // The longest record read whole: its newline is the piece's last byte.
    recordBegin(&w, buf.data());
    recordField(&w, REC_FILE, "w.c");
    recordField(&w, REC_TYPE, "Warning");
    recordField(&w, REC_MSGID, "W2");
    recordNumber(&w, REC_LINE, 32);
    recordField(&w, REC_CLASS, "Syntax");
    std::string tail = "\001\001Syntax\001last";
    size_t room = REC_LINE_MAX - (size_t)(w.out - buf.data()) - 1 - 1 - tail.size();
    recordField(&w, REC_MESSAGE, std::string(room, 'm').c_str());
    recordFieldRaw(&w, REC_MESSAGE, tail.data(), tail.size());
    std::string longest(buf.data(), recordEnd(&w));
    ASSERT_EQ(longest.size(), REC_LINE_MAX);

    const char *path = "msgdb_reader_test.qve";
    std::ofstream(path, std::ios::binary) << record << longest;
    ASSERT_EQ(readFile(db(), path), 1);
    std::remove(path);
    ASSERT_EQ(db().recno, 2u);
    const ErrRecord *r = getRecPtr(db(), 1);
    EXPECT_STREQ(r->msgid, "W1");
    EXPECT_EQ(r->line, 31);
    EXPECT_STREQ(r->srctxt, "one\ntwo");
    EXPECT_STREQ(r->stdref, "ISO[6.4]");
    EXPECT_EQ(r->errClass, 2);
    EXPECT_STREQ(r->expanded->key, "Error: split?not");
    Reasons reasons;
    for (int i = 0; i < REC_MAX_REASONS; i++)
        reasons.emplace_back("See std section: " + std::to_string(i) + "  class: Syntax", "r" + std::to_string(i));
    EXPECT_EQ(reasonsOf(r), reasons);
    EXPECT_EQ(reasonsOf(getRecPtr(db(), 2)), (Reasons{{"  class: Syntax", "last"}}));
}

} // namespace
