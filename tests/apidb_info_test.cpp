#include <cstdio>
#include <string>
#include <vector>

#include "apidb_fixture.h"

class InfoTest : public ApidbTest {
protected:
    void SetUp() override
    {
        ApidbTest::SetUp();
        ASSERT_EQ(apidb({"load", fixture("info.qvs")}), TCL_OK) << result();
    }

    std::vector<std::string> info(std::initializer_list<std::string> words, int status = TCL_OK)
    {
        std::vector<std::string> w{"info"};
        w.insert(w.end(), words);
        std::vector<const char *> argv{"apidb"};
        for (const std::string &s : w)
            argv.push_back(s.c_str());
        argv.push_back(nullptr);
        Tcl_ResetResult(interp);
        EXPECT_EQ(APIDB_apidb(db, interp, (int)argv.size() - 1, argv.data()), status) << result();
        return elements();
    }
};

// An element with the label padded to 6, the file to 14, the line
// right-aligned in 6 and the kind word padded to 20.
static std::string el(const char *label, const char *file, int line, const char *word, const char *text = nullptr)
{
    char buf[512];
    std::snprintf(buf, sizeof buf, "%-6s  %-14s  %6d  %-20s", label, file, line, word);
    std::string s = buf;
    if (text != nullptr)
        s += std::string("'") + text + "'";
    return s;
}

TEST_F(InfoTest, ElementLayout)
{
    std::vector<std::string> e = info({"f"});
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0], "Defn.:  a.c                  3  global function     'int (void)'");
    EXPECT_EQ(e[2], "Use:    b.c                 10  global function     ");
    // A long file name widens the element; the line keeps its six columns.
    e = info({"v"});
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0], "Use:    a_long_file_name.c       7  global variable     ");
}

TEST_F(InfoTest, GlobalFullAndPositionListings)
{
    std::vector<std::string> full{el("Defn.:", "a.c", 3, "global function", "int (void)"),
                                  el("Decl.:", "a.h", 2, "global function", "extern int f(void)"),
                                  el("Use:", "b.c", 10, "global function"), el("Use:", "b.c", 20, "global function")};
    EXPECT_EQ(info({"f"}), full);

    // By position the uses lose their kind word.
    std::vector<std::string> one{full[0], full[1], el("Use:", "b.c", 10, ""), el("Use:", "b.c", 20, "")};
    EXPECT_EQ(info({"f", "b.c", "20"}), one);
    EXPECT_EQ(info({"f", "a.h", "2"}), one);   // a declaration's index
    EXPECT_EQ(info({"f", "a.c", "99"}), one);  // no position: the file of the definition

    EXPECT_EQ(info({"g", "b.c", "70"}), (std::vector<std::string>{"Defn.:  <undefined>", el("Use:", "b.c", 70, "")}));
}

TEST_F(InfoTest, LocalsInTwoFunctions)
{
    EXPECT_EQ(info({"i", "a.c", "42"}), (std::vector<std::string>{el("Defn.:", "a.c", 40, "local variable", "long i"),
                                                                  el("Use:", "a.c", 41, ""), el("Use:", "a.c", 42, "")}));
    EXPECT_EQ(info({"i", "a.c", "30"}), (std::vector<std::string>{el("Defn.:", "a.c", 30, "local variable", "int i"),
                                                                  el("Use:", "a.c", 31, "")}));
    EXPECT_EQ(info({"i"}).size(), 5u);
}

TEST_F(InfoTest, StaticsAndTypedefs)
{
    // The one-word form lists the static functions, then the static
    // variables, of every file.
    EXPECT_EQ(info({"s"}), (std::vector<std::string>{el("Defn.:", "c.c", 1, "static function", "static void s(void)"),
                                                     el("Use:", "c.c", 5, "static function"),
                                                     el("Defn.:", "d.c", 2, "static variable", "static int s")}));
    EXPECT_EQ(info({"s", "c.c", "5"}), (std::vector<std::string>{el("Defn.:", "c.c", 1, "static function",
                                                                    "static void s(void)"),
                                                                 el("Use:", "c.c", 5, "")}));
    EXPECT_EQ(info({"s", "d.c", "2"}),
              (std::vector<std::string>{el("Defn.:", "d.c", 2, "static variable", "static int s")}));
    std::vector<std::string> t{el("Use:", "a.h", 4, "", "typedef int T")};
    EXPECT_EQ(info({"T"}), t);
    EXPECT_EQ(info({"T", "a.h", "4"}), t);
}

TEST_F(InfoTest, ApiNames)
{
    EXPECT_EQ(info({"printf"}), (std::vector<std::string>{"Defn.:  ansi", "Decl:  stdio.h", el("Use:", "a.c", 50, ""),
                                                          el("Use:", "b.c", 60, "")}));
    load("e.qvs", "at e.c 1 1 environ\n");
    EXPECT_EQ(info({"environ"}), (std::vector<std::string>{"", "", el("Use:", "e.c", 1, "")}));
}

TEST_F(InfoTest, ApiUsesApartFromAnIdentifierOfTheirName)
{
    // A local fd and the member fd of struct pollfd: -api answers the member's uses only.
    load("m.qvs", "dl m.c 3 9 fd 1 int\nla m.c 4 5 1\nat m.c 5 7 unix95.poll.fd\n");
    EXPECT_EQ(info({"-api", "fd"}),
              (std::vector<std::string>{"Defn.:  unix95", "Decl:  poll.h", el("Use:", "m.c", 5, "")}));
    EXPECT_EQ(info({"fd"})[0], el("Defn.:", "m.c", 3, "local variable", "int"));
    info({"-api", "nothing"}, TCL_ERROR);
    EXPECT_EQ(result(), "unknown identifier: 'nothing'");
}

TEST_F(InfoTest, Failures)
{
    info({"nothing"}, TCL_ERROR);
    EXPECT_EQ(result(), "unknown identifier: 'nothing'");
    info({"f", "zz.c", "1"}, TCL_ERROR);
    EXPECT_EQ(result(), "unknown file: 'zz.c'");
    info({"f", "c.c", "1"}, TCL_ERROR);
    EXPECT_EQ(result(), "No information for 'f'");
    info({"f", "a.c"}, TCL_ERROR);
    EXPECT_EQ(result(), "Wrong No. args: should be \"apidb info<ident> [<file> <lineno>]\"");
}

TEST(InfoBeforeReset, ErrorWithoutMessage)
{
    unsetenv("QUOVIS");
    Tcl_Interp *interp = Tcl_CreateInterp();
    ASSERT_EQ(APIDB_Init(interp), TCL_OK);
    const char *argv[] = {"apidb", "info", "f", nullptr};
    Tcl_CmdInfo ci;
    ASSERT_TRUE(Tcl_GetCommandInfo(interp, "apidb", &ci));
    EXPECT_EQ(APIDB_apidb(ci.clientData, interp, 3, argv), TCL_ERROR);
    EXPECT_STREQ(Tcl_GetStringResult(interp), "");
    Tcl_DeleteInterp(interp);
}
