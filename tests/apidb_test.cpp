#include <algorithm>
#include <string>
#include <vector>

#include "apidb_fixture.h"

using CommandTest = ApidbTest;

TEST_F(CommandTest, UsageAndErrorMessages)
{
    struct Case {
        std::vector<std::string> words;
        std::string message;
    } cases[] = {
        {{}, "Wrong No. args: should be \"apidb (init|load|calc|stats|stds|hdrs|apis|idents|info|policy|debug|guards|includes) "
             "[<args>]\""},
        {{"frob"}, "apidb: Invalid subcommand \"frob\""},
        {{"init", "x"}, "Wrong No. args: should be \"apidb init\""},
        {{"load"}, "Wrong No. args: should be \"apidb load([-f <error file>] <symbol file>) | (<symbol file> ...)\""},
        {{"calc", "x"}, "Wrong No. args: should be \"apidb calc\""},
        {{"stats", "a", "b"}, "Wrong No. args: should be \"apidb stats [<file>]\""},
        {{"stds", "a", "b"}, "Wrong No. args: should be \"apidb stds [<filename>]\""},
        {{"hdrs"}, "Wrong No. args: should be \"apidb hdrs <std>\""},
        {{"apis", "a"}, "Wrong No. args: should be \"apidb apis <std> <hdr>\""},
        {{"idents", "x"}, "Wrong No. args: should be \"apidb idents\""},
        {{"info"}, "Wrong No. args: should be \"apidb info<ident> [<file> <lineno>]\""},
        {{"policy", "add"}, "Wrong No. args: should be \"apidb policy (add|del) filename\""},
        {{"debug"}, "Wrong No. args: should be \"apidb debug (on|off)\""},
        {{"load", "-x", "a.qvs"},
         "apidb load: unknown option '-x' should be apidb load -f <output filename.qve> <input filename.qvs"},
        {{"load", "-f", "a.qve"},
         "Wrong No. args: should be \"apidb load -f <output filename.qve> <input filename.qvs>\""},
        {{"load", "-f", "out.txt", "in.qvs"},
         "Wrong args 'out.txt and in.qvs' instead of \"apidb load -f <output filename.qve> <input filename.qvs>\""},
        {{"load", "-f", "out.qve", "in.qvs.bak"},
         "Wrong args 'out.qve and in.qvs.bak' instead of \"apidb load -f <output filename.qve> <input "
         "filename.qvs>\""},
        {{"load", "-f", "qve", "in.qvs"},
         "Wrong args 'qve and in.qvs' instead of \"apidb load -f <output filename.qve> <input filename.qvs>\""},
        {{"stats", "zz"}, "unknown file: zz"},
        {{"stds", "zz"}, "Unknown file: zz"},
        {{"hdrs", "zz"}, "Unknown standard: 'zz'"},
        {{"apis", "a", "b"}, "Unknown <std>.<hdr> : \"a.b\""},
        {{"policy", "del", "zz"}, "unknown policy \"zz\""},
    };
    for (const Case &c : cases) {
        std::vector<const char *> argv{"apidb"};
        for (const std::string &w : c.words)
            argv.push_back(w.c_str());
        argv.push_back(nullptr);
        Tcl_ResetResult(interp);
        EXPECT_EQ(APIDB_apidb(db, interp, (int)argv.size() - 1, argv.data()), TCL_ERROR) << c.message;
        EXPECT_EQ(result(), c.message);
    }
    // None of these loaded anything or reset the database.
    EXPECT_FALSE(apiInUse(db, identTab));
}

TEST_F(CommandTest, QueriesBeforeTheFirstReset)
{
    EXPECT_EQ(apidb({"stats"}), TCL_OK);
    EXPECT_EQ(result(), "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 ");
    EXPECT_EQ(apidb({"stds"}), TCL_OK);
    EXPECT_EQ(result(), "");
    EXPECT_EQ(apidb({"idents"}), TCL_OK);
    EXPECT_EQ(result(), "");
    EXPECT_EQ(apidb({"hdrs", "None"}), TCL_OK);
    EXPECT_EQ(result(), "{<none> 0}");
    EXPECT_EQ(apidb({"apis", "None", "x"}), TCL_OK);
    EXPECT_EQ(result(), "");
    EXPECT_EQ(apidb({"calc"}), TCL_ERROR);
    EXPECT_EQ(result(), "No statistics available");
    EXPECT_EQ(apidb({"policy", "frob", "x"}), TCL_OK);
    EXPECT_EQ(apidb({"debug", "maybe"}), TCL_OK);
    EXPECT_EQ(db->debug, 0);
    EXPECT_EQ(apidb({"init"}), TCL_OK);
    EXPECT_EQ(result(), "");
    EXPECT_EQ(apidb({"stats"}), TCL_OK);
    EXPECT_EQ(result(), "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 -1 -1 0 0 ");
}

TEST_F(CommandTest, FileQueriesTellMissingInformation)
{
    load("a.qvs", "de a.c 1 1 v\n");
    // a.c is a processed file, but no symbol file of that name was loaded.
    EXPECT_EQ(apidb({"stats", "a.c"}), TCL_ERROR);
    EXPECT_EQ(result(), "no statistics for  file: a.c");
    EXPECT_EQ(apidb({"stds", "a.c"}), TCL_ERROR);
    EXPECT_EQ(result(), "No file information for a.c");
}

TEST_F(CommandTest, UndefinedGlobalsAsNone)
{
    load("u.qvs", "ce a.c 1 1 f\nce a.c 2 1 f\nce a.c 3 1 f\nle a.c 4 1 u\nde a.c 5 1 d\nle a.c 6 1 d\n"
                  "ct a.c 7 1 ansi.stdio.printf\n");
    ASSERT_EQ(apidb({"stds"}), TCL_OK);
    EXPECT_EQ(elements(), (std::vector<std::string>{"ansi 0 1 0 1"}));
    ASSERT_EQ(apidb({"calc"}), TCL_OK);
    ASSERT_EQ(apidb({"stds"}), TCL_OK);
    EXPECT_EQ(elements(), (std::vector<std::string>{"ansi 0 1 0 1", "None 1 3 1 1"}));
    ASSERT_EQ(apidb({"hdrs", "None"}), TCL_OK);
    EXPECT_EQ(elements(), (std::vector<std::string>{"<none> 4"}));
    ASSERT_EQ(apidb({"apis", "None", "x"}), TCL_OK);
    std::vector<std::string> e = elements();
    std::sort(e.begin(), e.end());
    EXPECT_EQ(e, (std::vector<std::string>{"f() 3", "u 1"}));
    ASSERT_EQ(apidb({"idents"}), TCL_OK);
    e = elements();
    std::sort(e.begin(), e.end());
    EXPECT_EQ(e, (std::vector<std::string>{"d", "f", "u"}));
}

TEST_F(CommandTest, DebugWarningsStayInTheLoadResult)
{
    ASSERT_EQ(apidb({"init"}), TCL_OK);
    ASSERT_EQ(apidb({"debug", "on"}), TCL_OK);
    std::string p = write("w.qvs", "la a.c 3 1 9\nla a.c 4 1 9\n");
    ASSERT_EQ(apidb({"load", p}), TCL_OK);
    EXPECT_EQ(elements(), (std::vector<std::string>{"a.c(3): Attempt to use undefined local variable",
                                                    "a.c(4): Attempt to use undefined local variable"}));
    ASSERT_EQ(apidb({"debug", "off"}), TCL_OK);
    ASSERT_EQ(apidb({"load", p}), TCL_OK);
    EXPECT_EQ(result(), "");
}
