// qvdbgen: catalogues in, databases that qvtrans reads out.
#include "qvtrans_test_util.h"

using namespace qvtrans;
using qvt_test::run_program;

namespace {

class Qvdbgen : public ::testing::Test {
protected:
    // Runs qvdbgen on a catalogue given as text.
    qvt_test::run_result generate(const std::string &catalogue,
                                  const std::vector<std::string> &options = {})
    {
        qvt_test::write_all(dir / "errors.cat", catalogue);
        std::vector<std::string> args = options;
        args.push_back(dir / "errors.cat");
        args.push_back(dir / "errors.db");
        return run_program("qvdbgen", args);
    }

    // The format of key number of entry e, as text with {type:number} for
    // each parameter reference.
    static std::string format_text(entry *e, unsigned number)
    {
        std::string s;
        for (list_of<field *> *f = find_format(e->keys, number); f != nullptr; f = f->next) {
            if (f->item->kind == FIELD_TEXT)
                s += f->item->text;
            else
                s += "{" + std::string(f->item->par->type_name) + ":" +
                     std::to_string(f->item->par->number) + "}";
        }
        return s;
    }

    qvt_test::temp_dir dir;
};

} // namespace

TEST_F(Qvdbgen, ACatalogueBecomesTheDatabaseItDescribes)
{
    qvt_test::run_result r = generate(R"(# The database's name.
database "checker errors"

entry first
    message "no parameters"

  # Order of lines within an entry is free; properties in any case.
entry redeclared
    message "identifier '{id}' redeclared {n} times {{at most {{1}"
    properties ansi Portability
    param identifier id
    param unsigned_int n
    ansi 3.5.2
    xpg4 "see {id}"
    key 3 "tab\there, quote \" backslash \\ byte \x02 at @"
)");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    FILE *f = std::fopen((dir / "errors.db").c_str(), "r");
    ASSERT_NE(f, nullptr);
    qvt_test::forget_db();
    qvtrans::read_database(qvt_test::T().database, f);
    EXPECT_STREQ(qvt_test::T().database.model.RIG, "checker errors");
    ASSERT_EQ(qvt_test::T().database.model.ENTRIES.count, 2u);

    entry *e0 = qvtrans::find_ENTRY(qvt_test::T().database.model, 0);
    EXPECT_STREQ(e0->name, "first");
    ASSERT_NE(e0->signature, nullptr);
    EXPECT_EQ(e0->signature->count, 0u);
    EXPECT_EQ(format_text(e0, 7), "no parameters");
    EXPECT_EQ(e0->prop_flags.count, 6u);
    EXPECT_FALSE(is_ANSI(e0) || is_TOKEN(e0) || is_IMPLEMENTATION(e0) || is_portability(e0) ||
                 is_SYNTAX(e0) || is_XPG4(e0));

    entry *e1 = qvtrans::find_ENTRY(qvt_test::T().database.model, 1);
    EXPECT_STREQ(e1->name, "redeclared");
    EXPECT_EQ(e1->number, 1u);
    EXPECT_TRUE(is_ANSI(e1));
    EXPECT_TRUE(is_portability(e1));
    EXPECT_TRUE(is_XPG4(e1)); // set by its xpg4 line
    EXPECT_FALSE(is_SYNTAX(e1));
    EXPECT_EQ(e1->signature->count, 2u);
    EXPECT_EQ(find_param_type(e1->signature->params, 0), 2u);
    EXPECT_EQ(find_param_type(e1->signature->params, 1), 15u);
    EXPECT_EQ(format_text(e1, 7),
              "identifier '{identifier:0}' redeclared {unsigned_int:1} times {at most {1}");
    EXPECT_STREQ(find_key_text(e1, 1), "3.5.2");
    EXPECT_EQ(format_text(e1, 6), "see {identifier:0}");
    EXPECT_EQ(format_text(e1, 3), "tab\there, quote \" backslash \\ byte \x02 at @");
}

TEST_F(Qvdbgen, TheHeaderNumbersTheEntries)
{
    qvt_test::run_result r =
        generate("entry a-b\n message x\nentry c\n message y\n", {"-H", dir / "e.h", "-p", "E_"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string h = qvt_test::read_all(dir / "e.h");
    EXPECT_NE(h.find("#define E_a_b 0\n#define E_c 1\n"), std::string::npos) << h;
}

TEST_F(Qvdbgen, MistakesAreReportedWithTheirLineAndNoDatabaseIsWritten)
{
    struct {
        const char *catalogue, *message;
    } cases[] = {
        {"message \"x\"\n", "errors.cat:1: \"message\" outside an entry (begin one with: entry NAME)"},
        {"entry a\n  colour red\n", "errors.cat:2: unknown directive \"colour\""},
        {"entry a\n  param Identifier x\n  message x\n", "errors.cat:2: unknown parameter type \"Identifier\""},
        {"entry a\n  param upb\n  message x\n", "errors.cat:2: should be: param TYPE NAME"},
        {"entry a\n  properties ANSI weird\n  ansi 1.1\n  message x\n", "errors.cat:2: unknown property \"weird\""},
        {"entry a\n  message \"{nobody}\"\n", "errors.cat:2: entry a has no parameter \"nobody\""},
        {"entry a\n  message \"open {\"\n", "errors.cat:2: \"{\" without its \"}\" (write {{ for a brace)"},
        {"entry a\n  message \"two\\nlines\"\n", "errors.cat:2: a message text may hold no newline"},
        {"entry a\n  message \"unclosed\n", "errors.cat:2: string without its closing quote"},
        {"entry a\n  message \"\\q\"\n", "errors.cat:2: unknown escape \\q"},
        {"entry a\n  message x\n  key 7 y\n", "errors.cat:3: entry a has key 7 twice"},
        {"entry a\n  message x\n  key seven y\n", "errors.cat:3: key number \"seven\" is not a decimal number"},
        {"entry a\n  param upb n\n  param upb n\n  message x\n", "errors.cat:3: entry a has parameter \"n\" twice"},
        {"entry a\n  message x\nentry a\n  message y\n", "errors.cat:3: entry a is already defined on line 1"},
        {"entry a\n", "errors.cat:1: entry a has no message line"},
        {"entry a\n  properties XPG4\n  message x\n", "errors.cat:1: entry a is XPG4 but has no xpg4 line"},
        {"entry a\n  properties ANSI\n  message x\n", "errors.cat:1: entry a is ANSI but has no ansi line"},
    };
    for (const auto &c : cases) {
        std::remove((dir / "errors.db").c_str());
        qvt_test::run_result r = generate(c.catalogue);
        EXPECT_EQ(r.status, 1) << c.catalogue;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.catalogue << "\ngot: " << r.err;
        EXPECT_NE(r.err.find("; no database written"), std::string::npos);
        EXPECT_FALSE(std::ifstream(dir / "errors.db").good()) << c.catalogue;
    }
}

TEST_F(Qvdbgen, AWrongCommandLineGivesTheUsage)
{
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{}, {"only-one"}, {"-x", "a", "b"}, {"a", "b", "c"}}) {
        qvt_test::run_result r = run_program("qvdbgen", args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "usage: qvdbgen [-H HEADER] [-p PREFIX] CATALOGUE DATABASE\n");
    }
    qvt_test::run_result r = run_program("qvdbgen", {dir / "absent.cat", dir / "x.db"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("qvdbgen: cannot open " + (dir / "absent.cat")), std::string::npos);
}
