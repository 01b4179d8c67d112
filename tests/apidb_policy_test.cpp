#include <cstdlib>
#include <string>
#include <vector>

#include "apidb_fixture.h"
#include "apidb/policy.h"

using PolicyTest = ApidbTest;

static const char SEP = '\x01';

// One error record as the policy check writes it.
static std::string errRecord(const std::vector<std::string> &fields)
{
    std::string r = "@";
    for (size_t i = 0; i < fields.size(); i++) {
        if (i > 0)
            r += SEP;
        r += fields[i];
    }
    return r + "\n";
}

class PolicyFiles : public PolicyTest {
protected:
    const char *info(const char *id) { return Tcl_GetVar2(interp, "MSG_Infobase", id, TCL_GLOBAL_ONLY); }

    const PolRec *polRec(const std::string &path, const char *ident)
    {
        Tcl_HashEntry *e = Tcl_FindHashEntry(apiTable(db, policyTab), path.c_str());
        if (e == nullptr)
            return nullptr;
        Policy *pol = static_cast<Policy *>(Tcl_GetHashValue(e));
        Tcl_HashEntry *r = Tcl_FindHashEntry(&pol->records, ident);
        return r != nullptr ? static_cast<const PolRec *>(Tcl_GetHashValue(r)) : nullptr;
    }

    // Writes NAME.pol with the given text and an empty NAME.adb.
    std::string policy(const std::string &name, const std::string &text)
    {
        write(name + ".adb", "");
        return write(name + ".pol", text);
    }
};

TEST_F(PolicyFiles, RecordsOnlyForApiAndGlobalUses)
{
    ASSERT_EQ(apidb({"policy", "add", fixture("rules.pol")}), TCL_OK) << result();
    EXPECT_STREQ(info("QV_POL1"), "Use of x is\ndiscouraged. More.");
    EXPECT_STREQ(info("QV_POL2"), "Environment");

    std::string qve = write("uses.qve", "existing line\n");
    ASSERT_EQ(apidb({"load", "-f", qve, fixture("uses.qvs")}), TCL_OK) << result();
    std::string expect = "existing line\n";
    for (int line = 10; line <= 13; line++)
        expect += errRecord({"a.c", "Error", "QV_POL1", std::to_string(line), "", "", "Portability",
                              "x is not portable", "", "", "first reason", "", "", "second reason"});
    expect += errRecord({"a.c", "Warning", "QV_POL2", "17", "", "", "Implementation",
                          "getenv depends on the environment"});
    EXPECT_EQ(slurp(qve), expect);
    // The references are recorded as usual besides.
    EXPECT_EQ(stats()[apiAtUses], 1);
}

TEST_F(PolicyFiles, RecordsNameTheFileAsTheSymbolFileDoes)
{
    // Their reader maps them from the source's directory, as the checker's.
    ASSERT_EQ(apidb({"policy", "add", fixture("rules.pol")}), TCL_OK) << result();
    std::string qve = write("sub.qve", "");
    std::string qvs = write("sub.qvs", "ce a.c 17 1 getenv\n");
    ASSERT_EQ(apidb({"load", "-source", "sub/a.c", "-f", qve, qvs}), TCL_OK) << result();
    EXPECT_EQ(slurp(qve), errRecord({"a.c", "Warning", "QV_POL2", "17", "", "", "Implementation",
                                      "getenv depends on the environment"}));
}

TEST_F(PolicyFiles, NoPolicyNoErrorFile)
{
    std::string qve = (dir / "none.qve").string();
    ASSERT_EQ(apidb({"load", "-f", qve, fixture("uses.qvs")}), TCL_OK) << result();
    EXPECT_FALSE(std::filesystem::exists(qve));

    // A policy whose add failed is not active either.
    std::string bad = write("noadb.pol", "x w Error Syntax ID\ntext\n");
    EXPECT_EQ(apidb({"policy", "add", bad}), TCL_ERROR);
    EXPECT_EQ(result(), "unable to open message annotation file '" + (dir / "noadb.adb").string() + "'");
    EXPECT_NE(polRec(bad, "x"), nullptr);  // its records are kept all the same
    EXPECT_EQ(db->policyCount, 0);
    ASSERT_EQ(apidb({"load", "-f", qve, fixture("uses.qvs")}), TCL_OK) << result();
    EXPECT_FALSE(std::filesystem::exists(qve));
}

TEST_F(PolicyFiles, CountFollowsThePoliciesThatStand)
{
    std::string good = policy("good", "x w Error Syntax ID\ntext\n");
    ASSERT_EQ(apidb({"policy", "add", good}), TCL_OK) << result();
    ASSERT_EQ(apidb({"policy", "add", good}), TCL_OK) << result();
    EXPECT_EQ(db->policyCount, 1);
    ASSERT_EQ(apidb({"policy", "del", good}), TCL_OK);
    EXPECT_EQ(db->policyCount, 0);

    std::string bad = write("bad.pol", "x w Error Syntax ID\ntext\n");
    EXPECT_EQ(apidb({"policy", "add", bad}), TCL_ERROR);
    ASSERT_EQ(apidb({"policy", "del", bad}), TCL_OK);
    EXPECT_EQ(db->policyCount, 0);
    ASSERT_EQ(apidb({"policy", "add", good}), TCL_OK) << result();
    EXPECT_EQ(db->policyCount, 1);

    std::string qve = write("c.qve", "");
    ASSERT_EQ(apidb({"load", "-f", qve, fixture("uses.qvs")}), TCL_OK) << result();
    EXPECT_NE(slurp(qve), "");

    EXPECT_EQ(apidb({"policy", "del", good}), TCL_OK);
    EXPECT_EQ(apidb({"policy", "del", good}), TCL_ERROR);
    EXPECT_EQ(result(), "unknown policy \"" + good + "\"");
    EXPECT_EQ(db->policyCount, 0);
}

TEST_F(PolicyFiles, FurtherTextLines)
{
    ASSERT_EQ(apidb({"policy", "add", fixture("extras.pol")}), TCL_OK) << result();
    std::string p = fixture("extras.pol");
    const PolRec *a = polRec(p, "a");
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->msgText, "text a");
    EXPECT_STREQ(a->extra[2], "e3");
    // After three further lines the next line starts a record.
    const PolRec *c = polRec(p, "c");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->msgType, 2);
    EXPECT_EQ(c->msgClass, 5);
    EXPECT_STREQ(c->extra[1], "e2");
    EXPECT_EQ(c->extra[2], nullptr);
    const PolRec *d = polRec(p, "d");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->extra[0], nullptr);
    // The last line has no newline: nothing of its text is lost.
    const PolRec *b = polRec(p, "b");
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->msgText, "text b");
    EXPECT_STREQ(b->msgId, "ID_B");
}

TEST_F(PolicyFiles, BadRecordsFailTheAdd)
{
    struct Case {
        const char *text;
        const char *message;
    } cases[] = {
        {"x w Error Syntax\ntext\n", "x"},                        // four words
        {"x w Error Syntax ID\n", "x"},                           // no text line
        {"x w Error Syntax ID\n\ntext\n", "{}"},                  // empty line for the text
        {"x w warning Syntax ID\ntext\n", "unknown message type 'warning'"},
        {"x w Error Tokenisation ID\ntext\n", "unknown message class 'Tokenisation'"},
        {"y w Error Syntax ID\ntext\n\n   \nz w Error Syntax ID\ntext\n", "out of memory"},
    };
    int n = 0;
    for (const Case &c : cases) {
        std::string p = policy("bad" + std::to_string(n++), c.text);
        EXPECT_EQ(apidb({"policy", "add", p}), TCL_ERROR) << c.text;
        EXPECT_EQ(result(), c.message) << c.text;
    }
    EXPECT_EQ(db->policyCount, 0);
    EXPECT_EQ(apidb({"policy", "add", (dir / "absent.pol").string()}), TCL_ERROR);
    EXPECT_EQ(result(), "unable to open policy file: " + (dir / "absent.pol").string());
}

TEST_F(PolicyFiles, AnnotationPathDropsTheLastExtension)
{
    std::filesystem::create_directory(dir / "d.x");
    write("plain.adb", "P1 @plain@");
    write("d.adb", "P2 @dotted dir@");
    std::string plain = write("plain", "p w Error Syntax P1\ntext\n");
    std::string nested = write("d.x/rules", "q w Error Syntax P2\ntext\n");
    ASSERT_EQ(apidb({"policy", "add", plain}), TCL_OK) << result();
    ASSERT_EQ(apidb({"policy", "add", nested}), TCL_OK) << result();
    EXPECT_STREQ(info("P1"), "plain");
    EXPECT_STREQ(info("P2"), "dotted dir");
}

TEST_F(PolicyFiles, DeletingUnsetsAnnotations)
{
    std::string p = fixture("rules.pol");
    ASSERT_EQ(apidb({"policy", "add", p}), TCL_OK) << result();
    Tcl_SetVar2(interp, "MSG_Infobase", "OTHER", "kept", TCL_GLOBAL_ONLY);
    ASSERT_EQ(apidb({"policy", "del", p}), TCL_OK) << result();
    EXPECT_EQ(info("QV_POL1"), nullptr);
    EXPECT_EQ(info("QV_POL2"), nullptr);
    EXPECT_STREQ(info("OTHER"), "kept");

    // Deleting the command removes every policy the same way.
    ASSERT_EQ(apidb({"policy", "add", p}), TCL_OK) << result();
    Tcl_DeleteCommand(interp, "apidb");
    EXPECT_EQ(info("QV_POL1"), nullptr);
}

TEST_F(PolicyFiles, AnnotationFileShapes)
{
    std::string p = write("a.adb", "ID1 no at-sign opens this@\nID2 @ends early");
    EXPECT_EQ(loadAnnotations(db, p.c_str()), 0);
    EXPECT_EQ(result(), "unexpected end of file in annotation");
    EXPECT_STREQ(info("ID1"), "no at-sign opens this");

    std::string big(20000, 'z');
    Tcl_ResetResult(interp);
    p = write("big.adb", "BIG @" + big + "@");
    EXPECT_EQ(loadAnnotations(db, p.c_str()), 1);
    EXPECT_EQ(std::string(info("BIG")), big);
}

TEST_F(PolicyFiles, StartupAnnotationFile)
{
    std::filesystem::create_directories(dir / "root" / "db");
    write("root/db/quovis.adb", "S1 @from the root@");
    setenv("QUOVIS", (dir / "root").c_str(), 1);
    Tcl_Interp *other = Tcl_CreateInterp();
    EXPECT_EQ(APIDB_Init(other), TCL_OK) << Tcl_GetStringResult(other);
    EXPECT_STREQ(Tcl_GetVar2(other, "MSG_Infobase", "S1", TCL_GLOBAL_ONLY), "from the root");
    Tcl_DeleteInterp(other);

    setenv("QUOVIS", (dir / "nowhere").c_str(), 1);
    other = Tcl_CreateInterp();
    EXPECT_EQ(APIDB_Init(other), TCL_ERROR);
    EXPECT_EQ(std::string(Tcl_GetStringResult(other)),
              "unable to open message annotation file '" + (dir / "nowhere/db/quovis.adb").string() + "'");
    Tcl_CmdInfo ci;
    EXPECT_TRUE(Tcl_GetCommandInfo(other, "apidb", &ci));
    Tcl_DeleteInterp(other);

    // An empty root names no directory; the check driver reports it.
    setenv("QUOVIS", "", 1);
    other = Tcl_CreateInterp();
    EXPECT_EQ(APIDB_Init(other), TCL_OK) << Tcl_GetStringResult(other);
    Tcl_DeleteInterp(other);
    unsetenv("QUOVIS");
}
