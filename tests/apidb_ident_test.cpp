#include <string>
#include <vector>

#include "apidb_fixture.h"
#include "apidb/ident.h"

using IdentTest = ApidbTest;

static std::vector<int> expected(std::initializer_list<std::pair<int, int>> set, bool global)
{
    std::vector<int> v(APIDB_NSTATS, 0);
    if (global)
        v[undefVars] = v[undefFns] = -1;
    for (auto [i, n] : set)
        v[i] = n;
    return v;
}

static std::vector<int> defIndexes(const DArray *refs)
{
    std::vector<int> v;
    for (int i = 0; i < refs->count; i++)
        v.push_back(DArrayAt<UseEntry>(refs, i)->defIndex);
    return v;
}

TEST_F(IdentTest, HandlersCountGloballyAndPerFile)
{
    std::string a = fixture("counts_a.qvs"), b = fixture("counts_b.qvs");
    ASSERT_EQ(apidb({"load", a, b}), TCL_OK) << result();
    // Globals count the first reference ever and every macro use; a file
    // counts a name at its first reference in that file. Macro definitions
    // count in the global vector only, once per position.
    EXPECT_EQ(stats(), expected({{varDefs, 2}, {fnDefs, 2}, {varRefNew, 1}, {fnRefNew, 4}, {varRefs, 3}, {fnRefs, 5}},
                                true));
    EXPECT_EQ(stats(a),
              expected({{varDefs, 2}, {fnDefs, 1}, {varRefNew, 1}, {fnRefNew, 2}, {varRefs, 2}, {fnRefs, 3}}, false));
    EXPECT_EQ(stats(b), expected({{varRefNew, 1}, {fnRefNew, 2}, {varRefs, 1}, {fnRefs, 2}}, false));

    GlobalInfo *v = record<GlobalInfo>(globalTab, "v");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->defs.count, 2);   // repeated definitions are all recorded
    EXPECT_EQ(v->decls.count, 2);  // declarations once per position
    EXPECT_EQ(v->refs.count, 3);
    LocalInfo *m = record<LocalInfo>(macroTab, "M");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->defs.count, 1);
    EXPECT_EQ(defIndexes(&m->refs), (std::vector<int>{0, 0, 0}));
}

TEST_F(IdentTest, StaticsBelongToTheirFile)
{
    ASSERT_EQ(apidb({"load", fixture("statics.qvs")}), TCL_OK) << result();
    GlobalInfo *fa = staticRecord<GlobalInfo>(statFnTab, "f", "a.c");
    GlobalInfo *fb = staticRecord<GlobalInfo>(statFnTab, "f", "b.c");
    ASSERT_NE(fa, nullptr);
    ASSERT_NE(fb, nullptr);
    EXPECT_NE(fa, fb);
    EXPECT_EQ(fa->defs.count, 1);
    EXPECT_EQ(fa->decls.count, 2);  // static declarations are not once per position
    EXPECT_EQ(fa->refs.count, 1);
    EXPECT_EQ(fb->refs.count, 0);
    EXPECT_EQ(record<GlobalInfo>(globalTab, "f"), nullptr);

    // A static variable used before its definition in that file (the name
    // known from another file) binds to index -1.
    LocalInfo *s = staticRecord<LocalInfo>(statVarTab, "s", "a.c");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(defIndexes(&s->refs), (std::vector<int>{-1, 0}));
    EXPECT_EQ(DArrayAt<UseEntry>(&s->refs, 0)->kind, 21);
    EXPECT_EQ(DArrayAt<UseEntry>(&s->refs, 1)->kind, 20);
}

TEST_F(IdentTest, StaticUseOfUnknownOrUndeclaredName)
{
    std::string p = write("u.qvs", "cs a.c 1 1 nowhere\n");
    EXPECT_EQ(apidb({"load", p}), TCL_ERROR);
    EXPECT_EQ(result(), "Identifier 'nowhere': unable to find identifier hash key"
                        "error in file " + p + " on line 1");

    ASSERT_EQ(apidb({"init"}), TCL_OK);
    ASSERT_EQ(apidb({"debug", "on"}), TCL_OK);
    load("k.qvs", "dsf a.c 1 1 f\ncs c.c 4 1 f\n");
    EXPECT_EQ(elements(), (std::vector<std::string>{"c.c(4): 'f' has not been defined/declared"}));
    GlobalInfo *fc = staticRecord<GlobalInfo>(statFnTab, "f", "c.c");
    ASSERT_NE(fc, nullptr);
    EXPECT_EQ(fc->refs.count, 1);
    EXPECT_EQ(fc->defs.count, 0);
}

TEST_F(IdentTest, LocalsBindByNumberWithinOneSymbolFile)
{
    ASSERT_EQ(apidb({"load", fixture("locals.qvs")}), TCL_OK) << result();
    LocalInfo *i = record<LocalInfo>(localTab, "i");
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->defs.count, 2);
    EXPECT_STREQ(DArrayAt<DefEntry>(&i->defs, 1)->text, "char i");
    EXPECT_EQ(defIndexes(&i->refs), (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(DArrayAt<UseEntry>(&i->refs, 0)->pos.ident, nullptr);
    LocalInfo *n = record<LocalInfo>(localTab, "n");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(DArrayAt<DefEntry>(&n->defs, 0)->text, nullptr);

    // Numbers bind only within the symbol file that defined them.
    ASSERT_EQ(apidb({"debug", "on"}), TCL_OK);
    load("other.qvs", "la b.c 3 1 1\n");
    EXPECT_EQ(elements(), (std::vector<std::string>{"b.c(3): Attempt to use undefined local variable"}));
    EXPECT_EQ(i->refs.count, 3);
}

TEST_F(IdentTest, FirstBindingOfANumberStays)
{
    ASSERT_EQ(apidb({"init"}), TCL_OK);
    ASSERT_EQ(apidb({"debug", "on"}), TCL_OK);
    load("twice.qvs", "dl a.c 1 1 i 1\ndl a.c 2 1 j 1\nla a.c 3 3 1\n");
    EXPECT_EQ(elements(), (std::vector<std::string>{"Identifier 'j': symbol multiply defined"}));
    EXPECT_EQ(record<LocalInfo>(localTab, "i")->refs.count, 1);
    EXPECT_EQ(record<LocalInfo>(localTab, "j")->refs.count, 0);
}

TEST_F(IdentTest, LocalDefinitionNeedsANumber)
{
    std::string p = write("bad.qvs", "dl a.c 1 1 i\n");
    EXPECT_EQ(apidb({"load", p}), TCL_ERROR);
    EXPECT_EQ(result(), "invalid auto defn.error in file " + p + " on line 1");
}

TEST_F(IdentTest, MacroAndTypedefRecords)
{
    load("m.qvs", "cm a.c 1 1 M\n"
                  "dm a.h 2 1 M\n"
                  "dpm a.h 9 1 M\n"
                  "cm a.c 3 1 M\n"
                  "t a.h 4 1 T typedef int T\n"
                  "t a.h 4 1 T typedef int T\n"
                  "ts b.h 1 1 T\n");
    LocalInfo *m = record<LocalInfo>(macroTab, "M");
    ASSERT_NE(m, nullptr);
    // A macro used before any definition binds to index 0.
    EXPECT_EQ(defIndexes(&m->refs), (std::vector<int>{0, 1}));
    EXPECT_EQ(DArrayAt<DefEntry>(&m->defs, 1)->kind, 6);

    DArray *t = record<DArray>(typedefTab, "T");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->count, 2);
    Tcl_HashEntry *te = apiFind(db, typedefTab, apiFind(db, identTab, "T"));
    EXPECT_EQ(DArrayAt<DefEntry>(t, 0)->pos.ident, te);
    EXPECT_STREQ(DArrayAt<DefEntry>(t, 0)->text, "typedef int T");
}

TEST_F(IdentTest, CalcCountsUndefinedGlobals)
{
    ASSERT_EQ(apidb({"init"}), TCL_OK);
    EXPECT_EQ(apidb({"calc"}), TCL_ERROR);
    EXPECT_EQ(result(), "No statistics available");

    load("c.qvs", "ce a.c 1 1 f\nce a.c 2 1 f\nle a.c 3 1 f\n"  // first use a call: a function
                  "le a.c 4 1 u\nle a.c 5 1 u\n"
                  "def a.c 6 1 g\nce a.c 7 1 g\n"              // defined: never counts
                  "Def a.h 1 1 d\n");                         // declared only: never counts
    for (int run = 0; run < 2; run++) {
        ASSERT_EQ(apidb({"calc"}), TCL_OK) << result();
        EXPECT_EQ(result(), "");
        std::vector<int> s = stats();
        EXPECT_EQ(s[undefVars], 1);
        EXPECT_EQ(s[undefFns], 1);
        EXPECT_EQ(s[undefVarRefs], 2);
        EXPECT_EQ(s[undefFnRefs], 3);
    }
}
