#include <cstdlib>
#include <cstring>
#include <string>

#include "apidb_fixture.h"
#include "apidb_ident.h"
#include "apidb_load.h"

TEST(QvStrtok, TokensThenRestThenNull)
{
    char line[] = "  de\tf.c   3 rest of  line ";
    EXPECT_STREQ(qv_strtok(line, 1), "de");
    EXPECT_STREQ(qv_strtok(nullptr, 1), "f.c");
    EXPECT_STREQ(qv_strtok(nullptr, 1), "3");
    EXPECT_STREQ(qv_strtok(nullptr, 0), "rest of  line ");
    char last[] = "a b";
    EXPECT_STREQ(qv_strtok(last, 1), "a");
    EXPECT_STREQ(qv_strtok(nullptr, 1), "b");
    EXPECT_EQ(qv_strtok(nullptr, 1), nullptr);
    EXPECT_EQ(qv_strtok(nullptr, 0), nullptr);
    char blank[] = " \t ";
    EXPECT_EQ(qv_strtok(blank, 0), nullptr);
}

TEST(ApiReadLong, ReadsAsStrtolInBaseTen)
{
    for (const char *text : {"  42", "\t-17x", "+8", "abc", "", "007", "99999999999999999999", "-99999999999999999999",
                             "9223372036854775807", "-9223372036854775808", "9223372036854775808", "-9223372036854775809"})
        EXPECT_EQ(apiReadLong(text), std::strtol(text, nullptr, 10)) << text;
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
        EXPECT_NE(Tcl_FindHashEntry(&qv_FileTable, f.c_str()), nullptr) << f;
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
    qv_FileTableClear();
    ASSERT_EQ(apidb({"info", "f"}), TCL_OK);
    std::vector<std::string> e = elements();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].substr(0, 18), "Defn.:  a.c       ");
    EXPECT_EQ(e[1].substr(0, 18), "Use:    a.c       ");
    EXPECT_EQ(apidb({"stats", p}), TCL_OK) << result();
    EXPECT_EQ(apidb({"info", "f", "a.c", "7"}), TCL_OK) << result();
}
