#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "apidb_fixture.h"
#include "apidb/ident.h"
#include "apidb/load.h"

// The cursor is the database's: two databases tokenize apart.
TEST_F(ApidbTest, QvStrtokTokensThenRestThenNull)
{
    ApiDB other{};
    apiCharClassInit(&other);
    char otherLine[] = "x y";
    EXPECT_STREQ(qv_strtok(&other, otherLine, 1), "x");
    char line[] = "  de\tf.c   3 rest of  line ";
    EXPECT_STREQ(qv_strtok(db, line, 1), "de");
    EXPECT_STREQ(qv_strtok(db, nullptr, 1), "f.c");
    EXPECT_STREQ(qv_strtok(db, nullptr, 1), "3");
    EXPECT_STREQ(qv_strtok(db, nullptr, 0), "rest of  line ");
    char last[] = "a b";
    EXPECT_STREQ(qv_strtok(db, last, 1), "a");
    EXPECT_STREQ(qv_strtok(db, nullptr, 1), "b");
    EXPECT_EQ(qv_strtok(db, nullptr, 1), nullptr);
    EXPECT_EQ(qv_strtok(db, nullptr, 0), nullptr);
    char blank[] = " \t ";
    EXPECT_EQ(qv_strtok(db, blank, 0), nullptr);
    EXPECT_STREQ(qv_strtok(&other, nullptr, 1), "y");
}

TEST(ApiReadLong, ReadsAsStrtolInBaseTen)
{
    ApiDB db{};
    apiCharClassInit(&db);
    for (const char *text : {"  42", "\t-17x", "+8", "abc", "", "007", "99999999999999999999", "-99999999999999999999",
                             "9223372036854775807", "-9223372036854775808", "9223372036854775808", "-9223372036854775809"})
        EXPECT_EQ(apiReadLong(db.spaces, text), std::strtol(text, nullptr, 10)) << text;
}

using LoadTest = ApidbTest;

static const DefEntry *firstDef(GlobalInfo *g)
{
    return g != nullptr && g->defs.count > 0 ? DArrayAt<DefEntry>(&g->defs, 0) : nullptr;
}

TEST_F(LoadTest, FieldsRestAndLayouts)
{
    // Tabs and padded numbers as the post-scanner writes them read like blanks.
    load("g.qvs", "de\tf.c\t  3\t  7\tpadded\n"
                  "de f.c 3 7 counter int  const\n"
                  "de f.c +4 x9 norest\n"
                  "zz f.c 1 1\n"
                  "de f.c 5 5 last");
    const DefEntry *d = firstDef(record<GlobalInfo>(globalTab, "padded"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->pos.line, 3);
    EXPECT_EQ(d->pos.column, 7);
    EXPECT_EQ(d->text, nullptr);
    EXPECT_STREQ(d->pos.fileEntry, "f.c");

    d = firstDef(record<GlobalInfo>(globalTab, "counter"));
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->text, "int  const");

    d = firstDef(record<GlobalInfo>(globalTab, "norest"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->pos.line, 4);
    EXPECT_EQ(d->pos.column, 0);
    EXPECT_EQ(d->text, nullptr);

    // The line without trailing newline is read too; the four-field line
    // with an unknown key is ignored.
    EXPECT_NE(firstDef(record<GlobalInfo>(globalTab, "last")), nullptr);
    EXPECT_EQ(stats()[varDefs], 4);
}

TEST_F(LoadTest, UnknownKeyStopsWithLineNumber)
{
    std::string p = write("k.qvs", "de f.c 1 1 a\n\nde f.c 3 1 b\nDE f.c 4 1 c\nde f.c 5 1 d\n");
    EXPECT_EQ(apidb({"load", p}), TCL_ERROR);
    EXPECT_EQ(result(), "unknown symbol keyerror in file " + p + " on line 4");
    // Lines before the failure stay; the file itself has no information.
    EXPECT_NE(record<GlobalInfo>(globalTab, "b"), nullptr);
    EXPECT_EQ(apiFind(db, identTab, "d"), nullptr);
    EXPECT_EQ(apidb({"stats", p}), TCL_ERROR);
    EXPECT_EQ(result(), "unknown file: " + p);
}

TEST_F(LoadTest, LongLineIsReadInTwoPieces)
{
    std::string head = "de f.c 1 1 x ";
    std::string line = head + std::string(2047 - head.size(), 'y') + "zz f.c 1 1 w\n";
    std::string p = write("long.qvs", line + "DE f.c 9 9 never\n");
    EXPECT_EQ(apidb({"load", p}), TCL_ERROR);
    EXPECT_EQ(result(), "unknown symbol keyerror in file " + p + " on line 2");
    const DefEntry *d = firstDef(record<GlobalInfo>(globalTab, "x"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(std::strlen(d->text), 2047 - head.size());
}

TEST_F(LoadTest, FilesEnterProcessedTable)
{
    std::string p = load("a.qvs", "de a.c 1 1 v\nDe a.h 1 1 v\n");
    for (const std::string &f : {std::string("a.c"), std::string("a.h"), p})
        EXPECT_NE(Tcl_FindHashEntry(&qv_Files(interp)->qv_FileTable, f.c_str()), nullptr) << f;
}

TEST_F(LoadTest, ASourceNamesFilesFromItsDirectory)
{
    // The symbol file of sub/a.c names files from sub/; a second spelling of
    // a header is the same file.
    std::string p = write("a.qvs", "de a.c 1 1 v\nDe ../inc/x.h 2 1 v\nDe ./../inc/../inc/x.h 3 1 w\n");
    ASSERT_EQ(apidb({"load", "-source", "sub/a.c", p}), TCL_OK) << result();
    for (const char *f : {"sub/a.c", "inc/x.h"})
        EXPECT_NE(Tcl_FindHashEntry(&qv_Files(interp)->qv_FileTable, f), nullptr) << f;
    for (const char *f : {"a.c", "../inc/x.h", "./../inc/../inc/x.h"})
        EXPECT_EQ(Tcl_FindHashEntry(&qv_Files(interp)->qv_FileTable, f), nullptr) << f;
    // A later load without a source names them from the calling directory.
    load("b.qvs", "de b.c 1 1 u\n");
    EXPECT_NE(Tcl_FindHashEntry(&qv_Files(interp)->qv_FileTable, "b.c"), nullptr);
    EXPECT_EQ(apidb({"load", "-source", "x.c"}), TCL_ERROR);
}

TEST_F(LoadTest, UnreadableFilesFailWithPosixCode)
{
    std::string a = load("a.qvs", "de a.c 1 1 v\n");
    std::string missing = (dir / "missing.qvs").string();
    EXPECT_EQ(apidb({"load", a, missing}), TCL_ERROR);
    EXPECT_EQ(result(), "");
    EXPECT_EQ(errorCode(), "POSIX ENOENT {no such file or directory}");
    EXPECT_EQ(apidb({"stats", a}), TCL_OK);

    // A directory opens but cannot be read: that is no empty symbol file.
    std::string d = (dir / "sub.qvs").string();
    std::filesystem::create_directory(d);
    EXPECT_EQ(apidb({"load", d}), TCL_ERROR);
    EXPECT_EQ(result(), "");
    EXPECT_EQ(errorCode().rfind("POSIX EISDIR ", 0), 0u) << errorCode();
    EXPECT_EQ(apidb({"stats", d}), TCL_ERROR);
}

TEST_F(LoadTest, ReloadRecordsTwiceAndReplacesFileInfo)
{
    std::string p = write("r.qvs", "de r.c 1 1 v\nle r.c 2 1 v\n");
    ASSERT_EQ(apidb({"load", p}), TCL_OK);
    ASSERT_EQ(apidb({"load", p}), TCL_OK);
    EXPECT_EQ(record<GlobalInfo>(globalTab, "v")->defs.count, 2);
    EXPECT_EQ(stats()[varDefs], 2);
    EXPECT_EQ(stats(p)[varDefs], 1);
    EXPECT_EQ(stats(p)[varRefNew], 1);
}

TEST_F(LoadTest, ResetsClearTablesAndDebug)
{
    ASSERT_EQ(apidb({"debug", "on"}), TCL_OK);
    load("a.qvs", "la a.c 1 1 7\n");
    // The first load reset the database, debug included: no warning.
    EXPECT_EQ(result(), "");
    std::vector<int> s = stats();
    EXPECT_EQ(s[undefVars], -1);
    EXPECT_EQ(s[undefFns], -1);

    load("b.qvs", "de b.c 1 1 v\n");
    ASSERT_EQ(apidb({"init"}), TCL_OK);
    EXPECT_EQ(apiFind(db, identTab, "v"), nullptr);
    EXPECT_EQ(stats()[varDefs], 0);
}

// Emptying the shared file table (as the message database's reset does)
// must leave the names and the file lookups of the API database intact.
TEST_F(LoadTest, SurvivesFileTableReset)
{
    std::string p = load("a.qvs", "def a.c 3 1 f\nce a.c 7 2 f\n");
    qv_FileTableClear(*qv_Files(interp));
    ASSERT_EQ(apidb({"info", "f"}), TCL_OK);
    std::vector<std::string> e = elements();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].substr(0, 18), "Defn.:  a.c       ");
    EXPECT_EQ(e[1].substr(0, 18), "Use:    a.c       ");
    EXPECT_EQ(apidb({"stats", p}), TCL_OK) << result();
    EXPECT_EQ(apidb({"info", "f", "a.c", "7"}), TCL_OK) << result();
}

// Runs apidb with words built at run time.
static int apidbWords(Tcl_Interp *interp, ApiDB *db, const std::vector<std::string> &words)
{
    std::vector<const char *> argv{"apidb"};
    for (const std::string &w : words)
        argv.push_back(w.c_str());
    argv.push_back(nullptr);
    Tcl_ResetResult(interp);
    return APIDB_apidb(db, interp, (int)argv.size() - 1, argv.data());
}

// Lines of every length around the 2047-byte piece, in a file long enough
// to cross many read blocks, read alone and as the second file of a load
// of several (which reads files ahead): both take the same pieces.
TEST_F(LoadTest, PiecesAcrossReadBlocks)
{
    const size_t piece = 2047;
    std::string text;
    std::vector<size_t> lengths;
    unsigned pieces = 0;
    for (int i = 0; i < 1500; i++) {
        std::string head = "de f.c " + std::to_string(i) + " 1 v" + std::to_string(i) + " ";
        size_t len = i < 40 ? piece - head.size() - 21 + (size_t)i : 1 + (size_t)(i * 7919) % 4200;
        std::string line = head + std::string(len, 'x') + "\n";
        pieces += (unsigned)((line.size() + piece - 1) / piece);
        lengths.push_back(std::min(len, piece - head.size()));
        text += line;
    }
    text += "DE f.c 1 1 bad\n";
    std::string expected = "unknown symbol keyerror in file " + write("long.qvs", text) + " on line " +
                           std::to_string(pieces + 1);
    std::string small = write("small.qvs", "de s.c 1 1 first\n");
    for (bool ahead : {false, true}) {
        ASSERT_EQ(apidb({"init"}), TCL_OK);
        std::vector<std::string> words{"load", (dir / "long.qvs").string()};
        if (ahead)
            words.insert(words.begin() + 1, small);
        EXPECT_EQ(apidbWords(interp, db, words), TCL_ERROR);
        EXPECT_EQ(result(), expected) << ahead;
        for (size_t i = 0; i < lengths.size(); i++) {
            const DefEntry *d = firstDef(record<GlobalInfo>(globalTab, ("v" + std::to_string(i)).c_str()));
            ASSERT_NE(d, nullptr) << i;
            ASSERT_NE(d->text, nullptr) << i;
            EXPECT_EQ(std::strlen(d->text), lengths[i]) << i << " ahead " << ahead;
            EXPECT_EQ(d->pos.line, (long)i);
        }
    }
}

// The last piece of a file may lack its newline, at any length.
TEST_F(LoadTest, LastPieceWithoutNewline)
{
    std::string head = "de f.c 1 1 v ";
    struct Case {
        std::string tail;
        size_t textLen;
    } cases[] = {
        {head + "int", 3},
        {head + std::string(2047 - head.size(), 'y'), 2047 - head.size()},
        {head + std::string(2048 - head.size(), 'y'), 2047 - head.size()},
    };
    std::string small = write("small.qvs", "de s.c 1 1 first\n");
    for (const Case &c : cases)
        for (bool ahead : {false, true}) {
            ASSERT_EQ(apidb({"init"}), TCL_OK);
            std::string p = write("tail.qvs", "de f.c 1 1 w\n" + c.tail);
            std::vector<std::string> words{"load", p};
            if (ahead)
                words.insert(words.begin() + 1, small);
            ASSERT_EQ(apidbWords(interp, db, words), TCL_OK) << result();
            const DefEntry *d = firstDef(record<GlobalInfo>(globalTab, "v"));
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(std::strlen(d->text), c.textLen) << ahead;
            EXPECT_EQ(stats(p)[varDefs], 2);
        }
}

// Every answer after one load of several files is the answer after
// loading them one by one, debug warnings included.
TEST_F(LoadTest, SeveralFilesLoadAsOneByOne)
{
    std::vector<std::string> files;
    for (const char *f : {"counts_a.qvs", "counts_b.qvs", "info.qvs", "locals.qvs", "statics.qvs", "uses.qvs"})
        files.push_back(fixture(f));
    // Names used both as identifiers and as API names, with first uses
    // in later files.
    files.push_back(write("mixed.qvs", "ct m.c 1 1 ansi.stdio.v\nle m.c 2 1 v\ncm m.c 3 1 M\n"
                                       "ce m.c 4 1 printf\nat m.c 5 1 xpg4.sys.types.M\nla m.c 6 1 3\n"
                                       "dl m.c 7 1 i 3 int\nla m.c 8 1 3\n"));
    auto answers = [&](bool together) {
        std::vector<std::string> out;
        EXPECT_EQ(apidb({"init"}), TCL_OK);
        EXPECT_EQ(apidb({"debug", "on"}), TCL_OK);
        std::string warnings;
        if (together) {
            std::vector<std::string> words{"load"};
            words.insert(words.end(), files.begin(), files.end());
            EXPECT_EQ(apidbWords(interp, db, words), TCL_OK) << result();
            warnings = result();
        } else {
            for (const std::string &f : files) {
                EXPECT_EQ(apidb({"load", f}), TCL_OK) << result();
                std::string r = result();
                if (!r.empty())
                    warnings += (warnings.empty() ? "" : " ") + r;
            }
        }
        out.push_back(warnings);
        EXPECT_EQ(apidb({"calc"}), TCL_OK);
        std::vector<std::vector<std::string>> queries{{"stats"}, {"stds"}, {"idents"}, {"hdrs", "None"}};
        for (const std::string &f : files) {
            queries.push_back({"stats", f});
            queries.push_back({"stds", f});
        }
        for (const std::vector<std::string> &q : queries) {
            apidbWords(interp, db, q);
            out.push_back(result());
        }
        apidb({"apis", "None", "x"});
        std::vector<std::string> undefined = elements();
        std::sort(undefined.begin(), undefined.end());
        out.insert(out.end(), undefined.begin(), undefined.end());
        apidb({"idents"});
        for (const std::string &id : elements()) {
            apidb({"info", id});
            out.push_back(result());
        }
        return out;
    };
    std::vector<std::string> together = answers(true);
    EXPECT_EQ(together, answers(false));
    EXPECT_NE(together[0], "");
}

TEST_F(LoadTest, SeveralFilesStopAtTheFirstFailure)
{
    std::string a = write("a.qvs", "de a.c 1 1 va\n");
    std::string c = write("c.qvs", "de c.c 1 1 vc\n");
    std::string bad = write("bad.qvs", "de b.c 1 1 vb\nDE b.c 2 1 never\n");
    std::string sub = (dir / "sub.qvs").string();
    std::filesystem::create_directory(sub);
    struct Case {
        std::string second;
        std::string message;
        std::string code;
    } cases[] = {
        {(dir / "missing.qvs").string(), "", "POSIX ENOENT {no such file or directory}"},
        {sub, "", "POSIX EISDIR {illegal operation on a directory}"},
        {bad, "unknown symbol keyerror in file " + bad + " on line 2", "NONE"},
    };
    for (const Case &k : cases) {
        qv_FileTableClear(*qv_Files(interp));
        ASSERT_EQ(apidb({"init"}), TCL_OK);
        EXPECT_EQ(apidbWords(interp, db, {"load", a, k.second, c}), TCL_ERROR);
        EXPECT_EQ(result(), k.message);
        EXPECT_EQ(errorCode(), k.code);
        EXPECT_NE(apiFind(db, identTab, "va"), nullptr);
        EXPECT_EQ(apidb({"stats", a}), TCL_OK);
        // Nothing of the file after the failure was filed.
        EXPECT_EQ(apiFind(db, identTab, "vc"), nullptr);
        EXPECT_EQ(Tcl_FindHashEntry(&qv_Files(interp)->qv_FileTable, "c.c"), nullptr);
        EXPECT_EQ(Tcl_FindHashEntry(&qv_Files(interp)->qv_FileTable, c.c_str()), nullptr);
    }
}
