#include <string>
#include <vector>

#include "apidb_fixture.h"

using ApiTest = ApidbTest;

static const char *keyOf(Tcl_HashTable *t, Tcl_HashEntry *e)
{
    return static_cast<const char *>(Tcl_GetHashKey(t, e));
}

TEST_F(ApiTest, DottedReferencesCountPerStandardHeaderAndFile)
{
    std::string p = load("p.qvs", "ct a.c 1 1 ansi.stdio.printf\n"
                                  "ct a.c 2 1 ansi.stdio.printf\n");
    ApiInfo *api = static_cast<ApiInfo *>(Tcl_GetHashValue(apiFind(db, apiTab, "printf")));
    EXPECT_EQ(api->kind, 14);
    EXPECT_EQ(api->uses.count, 2);
    EXPECT_EQ(DArrayAt<ApiUse>(&api->uses, 1)->line, 2);
    EXPECT_STREQ(keyOf(apiTable(db, hdrTab), api->hdr), "ansi.stdio");

    ASSERT_EQ(apidb({"stds"}), TCL_OK);
    EXPECT_EQ(elements(), (std::vector<std::string>{"ansi 0 2 0 1"}));
    ASSERT_EQ(apidb({"hdrs", "ansi"}), TCL_OK);
    EXPECT_EQ(elements(), (std::vector<std::string>{"stdio 2"}));
    ASSERT_EQ(apidb({"apis", "ansi", "stdio"}), TCL_OK);
    EXPECT_EQ(elements(), (std::vector<std::string>{"printf() 2"}));
    std::vector<int> s = stats(p);
    EXPECT_EQ(s[apiCtNew], 1);
    EXPECT_EQ(s[apiCtUses], 2);
    // Not a global use: the identifier tables stay empty.
    EXPECT_EQ(apiTable(db, identTab)->numEntries, 0);
}

TEST_F(ApiTest, ShapesOfIdentifiers)
{
    std::string p = load("s.qvs", "at a.c 1 1 ansi.errno\n"           // one dot: nothing
                                  "at a.c 2 1 environ\n"              // no dot: API without standard
                                  "at a.c 3 1 xpg4.sys.types.pid_t\n" // four parts
                                  "le a.c 4 1 posix.unistd.optarg\n"  // dotted le: kind 14
                                  "ce a.c 5 1 posix.unistd.getopt\n");
    EXPECT_EQ(apiFind(db, apiTab, "errno"), nullptr);
    EXPECT_EQ(apiFind(db, stdTab, "ansi"), nullptr);

    ApiInfo *env = static_cast<ApiInfo *>(Tcl_GetHashValue(apiFind(db, apiTab, "environ")));
    EXPECT_EQ(env->std, nullptr);
    EXPECT_EQ(env->hdr, nullptr);
    EXPECT_EQ(env->kind, 13);

    ASSERT_EQ(apidb({"hdrs", "xpg4"}), TCL_OK);
    EXPECT_EQ(elements(), (std::vector<std::string>{"sys.types 1"}));
    ASSERT_EQ(apidb({"apis", "xpg4", "sys.types"}), TCL_OK);
    EXPECT_EQ(elements(), (std::vector<std::string>{"pid_t 1"}));
    ASSERT_EQ(apidb({"apis", "posix", "unistd"}), TCL_OK);
    EXPECT_EQ(elements(), (std::vector<std::string>{"optarg() 1", "getopt() 1"}));

    std::vector<int> s = stats();
    EXPECT_EQ(s[apiAtNew], 2);  // environ, pid_t
    EXPECT_EQ(s[apiAtUses], 2);
    EXPECT_EQ(s[apiCtNew], 2);
    EXPECT_EQ(s[apiCtUses], 2);
    EXPECT_EQ(s[varRefs], 0);
    EXPECT_EQ(s[fnRefs], 0);
    EXPECT_EQ(apiTable(db, globalTab)->numEntries, 0);
}

TEST_F(ApiTest, FirstStandardWinsAndFilesListWhatTheyUsed)
{
    std::string a = load("a.qvs", "ct a.c 1 1 ansi.stdio.printf\nat a.c 2 1 ansi.stddef.size_t\n"
                                  "ct a.c 3 1 ansi.stdio.puts\n");
    std::string b = load("b.qvs", "at b.c 1 1 xpg4.stdio.printf\nct b.c 2 1 posix.unistd.read\n");
    // printf stays with ansi.stdio; xpg4 is not created by that reference.
    EXPECT_EQ(apiFind(db, stdTab, "xpg4"), nullptr);
    EXPECT_EQ(apiFind(db, hdrTab, "xpg4.stdio"), nullptr);
    ASSERT_EQ(apidb({"apis", "ansi", "stdio"}), TCL_OK);
    EXPECT_EQ(elements(), (std::vector<std::string>{"printf() 2", "puts() 1"}));
    // The later "at" reference counts as an at use of the first standard.
    StdInfo *ansi = static_cast<StdInfo *>(Tcl_GetHashValue(apiFind(db, stdTab, "ansi")));
    EXPECT_EQ(ansi->atUses, 2);
    EXPECT_EQ(ansi->ctUses, 2);
    EXPECT_EQ(ansi->atApis, 1);
    EXPECT_EQ(ansi->ctApis, 2);
    ASSERT_EQ(apidb({"hdrs", "ansi"}), TCL_OK);
    EXPECT_EQ(elements(), (std::vector<std::string>{"stdio 3", "stddef 1"}));

    ASSERT_EQ(apidb({"stds", a}), TCL_OK);
    EXPECT_EQ(result(), "ansi ");
    ASSERT_EQ(apidb({"stds", b}), TCL_OK);
    EXPECT_EQ(result(), "ansi posix ");
    FileInfo *fb = static_cast<FileInfo *>(Tcl_GetHashValue(apiFind(db, fileInfoTab, qv_InternName(*qv_Files(interp), b.c_str()))));
    ASSERT_EQ(fb->hdrs.count, 2);
    EXPECT_STREQ(keyOf(apiTable(db, hdrTab), *DArrayAt<Tcl_HashEntry *>(&fb->hdrs, 0)), "ansi.stdio");
    // printf is new in file b, under its at kind.
    EXPECT_EQ(stats(b)[apiAtNew], 1);
    EXPECT_EQ(stats(b)[apiCtNew], 1);
}
