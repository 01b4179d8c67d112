// The words of the checker: each is run through the staged tchk as a child
// process in a scratch directory; unknown words and bad environment files
// must fail the run with a "tchk:" line, known ones must reach the symbol
// and link files.
#include "run_child.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string TCHK = std::string(QV_ROOT) + "/lin_i386/bin/tchk";

struct Scratch {
    fs::path dir;
    Scratch()
    {
        std::string tmpl = (fs::temp_directory_path() / "tchkoptXXXXXX").string();
        std::vector<char> d(tmpl.begin(), tmpl.end());
        d.push_back('\0');
        dir = mkdtemp(d.data());
    }
    ~Scratch() { fs::remove_all(dir); }
    std::string put(const std::string &name, const std::string &text) const
    {
        fs::create_directories((dir / name).parent_path());
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    }
    std::string read(const std::string &name) const { return slurp((dir / name).string()); }
    bool has(const std::string &name) const { return fs::exists(dir / name); }
};

ChildResult tchk(const Scratch &s, std::vector<std::string> words, std::vector<std::string> env = {})
{
    words.insert(words.begin(), TCHK);
    env.push_back(std::string("TCCDIR=") + QV_ROOT);
    return runChild(words, env, s.dir.string());
}

const char HELLO[] = "#include <stdio.h>\nint main(void) { return puts(\"hi\"); }\n";

} // namespace

TEST(CheckerOptions, UnknownAndMalformedWordsFailWithAToolLine)
{
    struct Case {
        std::vector<std::string> words;
        std::string err;
    } cases[] = {
        {{"-zz", "-k", "a.c"}, "tchk: unknown option '-zz'\n"},
        {{"-Wc,-foo", "-k", "a.c"}, "tchk: unknown option '-Wc,-foo'\n"},
        {{"-Wc,-dumpulm=", "-k", "a.c"}, "tchk: option '-Wc,-dumpulm=' names no symbol file\n"},
        {{"-X:nosuch=warn", "-k", "a.c"}, "tchk: unknown check 'nosuch'\n"},
        {{"-X:printf=maybe", "-k", "a.c"}, "tchk: unknown check status 'maybe'\n"},
        {{"-X:gnuc=12.x", "-k", "a.c"}, "tchk: bad gcc version '12.x'\n"},
        {{"-X:gnuc=", "-k", "a.c"}, "tchk: bad gcc version ''\n"},
        {{"-X:gnuc=1.2.3.4", "-k", "a.c"}, "tchk: bad gcc version '1.2.3.4'\n"},
        {{"-X:gnuc=12.", "-k", "a.c"}, "tchk: bad gcc version '12.'\n"},
        {{"-X:gnuc=-1", "-k", "a.c"}, "tchk: bad gcc version '-1'\n"},
        {{"-D", "-k", "a.c"}, "tchk: option '-D' needs an argument\n"},
        {{"-isystem", "-k", "a.c"}, "tchk: option '-isystem' needs an argument\n"},
        {{"-idirafter", "-k", "a.c"}, "tchk: option '-idirafter' needs an argument\n"},
        {{"-k"}, "tchk: option '-k' needs an argument\n"},
        {{"-im"}, "tchk: no input file\n"},
        {{"-k", "a.c", "b.k"}, "tchk: unexpected operand 'b.k' beside -k\n"},
    };
    Scratch s;
    s.put("a.c", HELLO);
    for (const Case &c : cases) {
        std::vector<std::string> words = {"-Wc,-dumpulm=a.qvs"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        ChildResult r = tchk(s, words);
        EXPECT_EQ(r.status, 2) << c.words[0];
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(s.has("a.qvs")) << c.words[0];
    }
}

TEST(CheckerOptions, ModesProfilesAndStandardListsAreChecked)
{
    Scratch s;
    s.put("a.c", HELLO);
    std::string env = (s.dir / "env").string();
    s.put("env/Xbad", "# a mode with a setting it cannot have\ndialect c89\nspeed fast\n");
    s.put("env/klingon", "standards ansi klingon\n");
    s.put("env/empty", "# no standards\n");
    struct Case {
        std::string word, err;
    } cases[] = {
        {"-Xq", "tchk: unknown compilation mode 'q'\n"},
        {"-Xbad", "tchk: " + env + "/Xbad:3: cannot read the setting 'speed'\n"},
        {"-Ynope", "tchk: unknown profile 'nope'\n"},
        {"-Yklingon", "tchk: profile 'klingon' names the unknown standard 'klingon'\n"},
        {"-Yempty", "tchk: " + env + "/empty: names no standards\n"},
    };
    for (const Case &c : cases) {
        ChildResult r = tchk(s, {"-Wc,-dumpulm=a.qvs", c.word, "-k", "a.c"}, {"TCCENV=" + env});
        EXPECT_EQ(r.status, 2) << c.word;
        EXPECT_EQ(r.err, c.err);
    }
    // The installed profiles are all readable and name only the standards
    // that have lists (the stand-ins here carry the real names).
    const std::string lists = std::string("-B") + QV_TEST_SRC + "/fixtures/checker/standards";
    for (const char *w : {"-Yansi", "-Yc95", "-Yc99", "-Yc11", "-Yc17", "-Yc23", "-Yposix", "-Yposix2001",
                          "-Yposix2008", "-Yposix2017", "-Yposix2024", "-Yxpg4", "-Yunix95", "-Yunix98",
                          "-Yxsi2001", "-Yxsi2008", "-Yxsi2017", "-Yxsi2024"}) {
        ChildResult r = tchk(s, {"-Wc,-dumpulm=a.qvs", lists, w, "-k", "a.c"});
        EXPECT_EQ(r.status, 0) << w << ": " << r.err;
        EXPECT_EQ(r.err, "") << w;
    }
}

TEST(CheckerOptions, EveryModeSelectsItsDialectAndStrictness)
{
    Scratch s;
    s.put("a.c", HELLO);
    struct Case {
        const char *word, *standard;
        bool pedantic;
    } cases[] = {
        {"-Xa", "gnu89", false},  {"-Xc", "c89", true},     {"-Xp", "c89", false},
        {"-Xs", "c89", true},     {"-Xt", "gnu89", false},  {"-Xc99", "c99", true},
        {"-Xc11", "c11", true},   {"-Xc17", "c17", true},   {"-Xc23", "c2x", true},
        {"-Xgnu99", "gnu99", false}, {"-Xgnu11", "gnu11", false}, {"-Xgnu17", "gnu17", false},
    };
    for (const Case &c : cases) {
        ChildResult r = tchk(s, {"-Wc,-dumpulm=a.qvs", "-vb", c.word, "-k", "a.c"});
        EXPECT_EQ(r.status, 0) << c.word << ": " << r.err;
        std::string args = r.out.substr(0, r.out.find('\n')) + " ";
        EXPECT_NE(args.find(std::string(" -std=") + c.standard + " "), std::string::npos) << c.word << ": " << args;
        EXPECT_EQ(args.find(" -pedantic ") != std::string::npos, c.pedantic) << c.word << ": " << args;
    }
    // A mode may name any dialect the checker knows, and no other.
    std::string env = (s.dir / "env").string();
    s.put("env/Xnew", "dialect gnu23\n");
    s.put("env/Xold", "dialect c78\n");
    ChildResult r = tchk(s, {"-Wc,-dumpulm=a.qvs", "-vb", "-Xnew", "-k", "a.c"}, {"TCCENV=" + env});
    EXPECT_NE(r.out.find(" -std=gnu2x "), std::string::npos) << r.out;
    r = tchk(s, {"-Wc,-dumpulm=a.qvs", "-Xold", "-k", "a.c"}, {"TCCENV=" + env});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "tchk: " + env + "/Xold:1: unknown dialect 'c78'\n");
}

TEST(CheckerOptions, ABrokenStandardListIsAToolError)
{
    Scratch s;
    s.put("a.c", HELLO);
    s.put("lists/bad.std", "standard bad\nyear 2000\nprintf\n");
    ChildResult r = tchk(s, {"-Wc,-dumpulm=a.qvs", "-k", "a.c"}, {"TCCENV=" + (s.dir / "lists").string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "tchk: " + (s.dir / "lists/bad.std").string() +
                         ":3: identifier 'printf' before the first header\n");
}

TEST(CheckerOptions, HeadersOnlyWithH)
{
    Scratch s;
    s.put("m.h", "#define LIMIT 10\nint limited(int);\n");
    s.put("m.c", "#include \"m.h\"\nint limited(int v) { return v > LIMIT; }\n");
    ASSERT_EQ(tchk(s, {"-Wc,-dumpulm=m.qvs", "-k", "m.c"}).status, 0);
    EXPECT_EQ(s.read("m.qvs"), "cm\tm.c\t2\t33\tLIMIT\n"
                               "def\tm.c\t2\t5\tlimited\tint (int)\n"
                               "dl\tm.c\t2\t17\tv\t1 int\n"
                               "la\tm.c\t2\t29\t1\n");
    // Statics of a header without -H: their uses would name what no line
    // introduced, which the API database refuses, so they are left out.
    s.put("st.h", "static int hidden;\nstatic int hidden_fn(void) { return 1; }\n");
    s.put("st.c", "#include \"st.h\"\nint f(void) { return hidden + hidden_fn(); }\n");
    ASSERT_EQ(tchk(s, {"-Wc,-dumpulm=st.qvs", "-k", "st.c"}).status, 0);
    EXPECT_EQ(s.read("st.qvs"), "def\tst.c\t2\t5\tf\tint (void)\n");
    ASSERT_EQ(tchk(s, {"-Wc,-dumpulm=st.qvs", "-H", "-k", "st.c"}).status, 0);
    EXPECT_EQ(s.read("st.qvs"), "ds\tst.h\t1\t12\thidden\tint\n"
                                "dsf\tst.h\t2\t12\thidden_fn\tint (void)\n"
                                "def\tst.c\t2\t5\tf\tint (void)\n"
                                "ls\tst.c\t2\t22\thidden\n"
                                "cs\tst.c\t2\t31\thidden_fn\n");
    ASSERT_EQ(tchk(s, {"-Wc,-dumpulm=m.qvs", "-H", "-k", "m.c"}).status, 0);
    EXPECT_EQ(s.read("m.qvs").substr(0, 44), "dm\tm.h\t1\t9\tLIMIT\ncm\tm.c\t2\t33\tLIMIT\nDef\tm.h\t2");
}

TEST(CheckerOptions, FilesAndLinesIncludedBeforeAndAfter)
{
    Scratch s;
    s.put("pre.h", "#define PRE 1\n");
    s.put("post.h", "int post(void) { return 2; }\n");
    s.put("a.c", "int a(void) { return PRE + N; }\n");
    ChildResult r = tchk(s, {"-Wc,-dumpulm=a.qvs", "-H", "-epre.h", "-fpost.h", "-startup", "#define N 3", "-k", "a.c"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The startup lines are the checker's own: used, never listed.
    EXPECT_EQ(s.read("a.qvs"), "dm\tpre.h\t1\t9\tPRE\n"
                               "cm\ta.c\t1\t22\tPRE\n"
                               "cm\ta.c\t1\t28\tN\n"
                               "def\ta.c\t1\t5\ta\tint (void)\n"
                               "def\tpost.h\t1\t5\tpost\tint (void)\n");
    r = tchk(s, {"-Wc,-dumpulm=a.qvs", "-startup", "int x;", "-temp", "nodir", "-k", "a.c"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "tchk: temporary directory 'nodir' is not a directory\n");
}

TEST(CheckerOptions, FatalErrorsAndKeepErrors)
{
    Scratch s;
    s.put("a.c", "#include \"absent.h\"\nint f(void) { return 0; }\n");
    // The missing header is an error record, the place the check stopped
    // another, and qvtrans's status 1 the checker's.
    ChildResult r = tchk(s, {"-Wc,-dumpulm=a.qvs", "-im", "-k", "a.c"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "@a.c\x01" "Error\x01TCHK_HEADER_MISSING\x01" "1\x01#include !!!!\"absent.h\"\x01"
                     "ISO[6.8.2]{ANSI[3.8.2]}\x01Portability\x01header 'absent.h' cannot be found\n"
                     "@a.c\x01" "Error\x01TCHK_CHECK_STOPPED\x01" "1\x01#include !!!!\"absent.h\"\x01\x01"
                     "Syntax\x01the check of 'a.c' stopped here: the rest of it was not checked\n");
    EXPECT_FALSE(s.has("a.qvs"));
    // The link step still learns what the file defines, marked as cut short
    // where the front end gave up.
    EXPECT_EQ(s.read("a.k"), "tchk-link 1\nsource\ta.c\nincomplete\ta.c\t1\t10\nD\tf\ta.c\t2\t5\tint (void)\n");
    r = tchk(s, {"-Wc,-dumpulm=a.qvs", "-keep_errors", "-k", "a.c"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(s.read("a.qvs"), "def\ta.c\t2\t5\tf\tint (void)\n");
    r = tchk(s, {"-Wc,-dumpulm=a.qvs", "-k", "gone.c"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "tchk: cannot read file 'gone.c': No such file or directory\n");
}

TEST(CheckerOptions, LinkFilesAndTheLinkRun)
{
    Scratch s;
    s.put("a.c", "extern int b;\nint a(void) { return b; }\n");
    s.put("b.c", "int b = 1;\n");
    ASSERT_EQ(tchk(s, {"-Wc,-dumpulm=a.qvs", "-im", "-k", (s.dir / "a.c").string()}).status, 0);
    ASSERT_EQ(tchk(s, {"-Wc,-dumpulm=b.qvs", "-im", "-k", "b.c", "-o", "other.k"}).status, 0);
    EXPECT_EQ(s.read("a.k"), "tchk-link 1\nsource\t" + (s.dir / "a.c").string() +
                                 "\nd\tb\ta.c\t1\t12\tint\nD\ta\ta.c\t2\t5\tint (void)\nr\tb\ta.c\t2\t22\t\n");
    EXPECT_FALSE(s.has("b.k"));
    ChildResult r = tchk(s, {"-im", "-o", "all.k", "a.k", "other.k"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(s.read("all.k"), "tchk-link 1\nsource\t" + (s.dir / "a.c").string() +
                                   "\nd\tb\ta.c\t1\t12\tint\nD\ta\ta.c\t2\t5\tint (void)\nr\tb\ta.c\t2\t22\t\n"
                                   "D\tb\tb.c\t1\t5\tint\n");
    s.put("bad.k", "tchk-link 1\nsource\tx.c\nD\tname\n");
    s.put("foreign.k", "something else\n");
    r = tchk(s, {"-im", "a.k", "bad.k"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "tchk: 'bad.k': line 3: bad entry\n");
    // Malformed lines: each is refused with its line number.
    const struct {
        std::string line, problem;
    } bad[] = {
        {std::string("\0\tname\tx.c\t1\t1\tint", 18), "bad entry"},
        {"X\tname\tx.c\t1\t1\tint", "bad entry"},
        {"D\t\tx.c\t1\t1\tint", "bad entry"},
        {"", "bad entry"},
        {"D\tname\tx.c\t1\t1\tint\textra", "bad entry"},
        {"D\tname\tx.c\t-1\t1\tint", "bad position"},
        {"D\tname\tx.c\t1\t99999999999\tint", "bad position"},
        {"D\tname\tx.c\t1x\t1\tint", "bad position"},
        {"incomplete\tx.c\t1", "bad incomplete line"},
    };
    for (const auto &b : bad) {
        s.put("bad.k", "tchk-link 1\nsource\tx.c\n" + b.line + "\n");
        r = tchk(s, {"-im", "bad.k"});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "tchk: 'bad.k': line 3: " + b.problem + "\n");
    }
    // A last line without its newline and an empty type are entries still.
    s.put("last.k", "tchk-link 1\nsource\tx.c\nr\tb\tx.c\t1\t2\t\nD\tb\tx.c\t3\t4\tint");
    r = tchk(s, {"-im", "-o", "again.k", "last.k"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(s.read("again.k"), "tchk-link 1\nsource\tx.c\nr\tb\tx.c\t1\t2\t\nD\tb\tx.c\t3\t4\tint\n");
    r = tchk(s, {"-im", "foreign.k"});
    EXPECT_EQ(r.err, "tchk: 'foreign.k' is not a link file\n");
    r = tchk(s, {"-im", "none.k"});
    EXPECT_EQ(r.err, "tchk: cannot read link file 'none.k': No such file or directory\n");
}

TEST(CheckerOptions, TidyRemovesWhatAFailedRunWrote)
{
    Scratch s;
    s.put("a.c", "int a;\n");
    ChildResult r = tchk(s, {"-Wc,-dumpulm=a.qvs", "-im", "-o", "no/such/dir/a.k", "-k", "a.c"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(s.has("a.qvs"));
    r = tchk(s, {"-Wc,-dumpulm=a.qvs", "-tidy", "-im", "-o", "no/such/dir/a.k", "-k", "a.c"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.compare(0, 46, "tchk: cannot create link file 'no/such/dir/a.k"), 0) << r.err;
    EXPECT_FALSE(s.has("a.qvs"));
}

TEST(CheckerOptions, FindingsNeedTheDatabaseAndTranslateInTheChecker)
{
    // An installation root of its own, without the translator's program:
    // without the error database the findings cannot be reported, which is
    // a problem of the checker; with it the checker translates them itself;
    // with a damaged one the translator's banner stands in the records, as
    // the translator's program writes it, and the status is the
    // translator's.
    Scratch s;
    s.put("a.c", "#include \"absent.h\"\n");
    fs::create_directories(s.dir / "root/lin_i386/env");
    std::vector<std::string> words = {TCHK, "-k", "a.c"};
    std::vector<std::string> env = {"TCCDIR=" + (s.dir / "root").string(), "TCCENV"};
    ChildResult r = runChild(words, env, s.dir.string());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "tchk: no error database 'tchk.db' in the environment directories\n");
    fs::path db = s.dir / "root/lin_i386/env/tchk.db";
    fs::copy_file(std::string(QV_ROOT) + "/lin_i386/env/tchk.db", db);
    r = runChild(words, env, s.dir.string());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.compare(0, 31, "@a.c\x01" "Error\x01TCHK_HEADER_MISSING\x01"), 0) << r.err;
    std::string stars(65, '*');
    const struct {
        const char *what;
        std::string content, message;
    } damaged[] = {
        {"empty", "", "Database file ends where a number was expected"},
        {"cut short", slurp(db.string()).substr(0, 200), ""},
    };
    for (const auto &d : damaged) {
        std::ofstream(db, std::ios::binary | std::ios::trunc) << d.content;
        r = runChild(words, env, s.dir.string());
        EXPECT_EQ(r.status, 1) << d.what;
        std::string banner = "\n\n\n" + stars + "\n\n              ERROR:     ";
        EXPECT_EQ(r.err.compare(0, banner.size(), banner), 0) << d.what << r.err;
        if (!d.message.empty()) {
            EXPECT_EQ(r.err, "\n\n\n" + stars + "\n\n              ERROR:     " + d.message + "\n\n" + stars + "\n\n\n");
        }
        EXPECT_EQ(r.err.find("tchk:"), std::string::npos) << d.what;
    }
    // A program without findings needs no database.
    fs::remove(db);
    s.put("b.c", "int f(void) { return 0; }\n");
    r = runChild({TCHK, "-k", "b.c"}, env, s.dir.string());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}
