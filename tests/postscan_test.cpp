// The post-scanner alone: records, symbol lines and line counts over small C
// files, with the check levels set directly.
#include "qvcc/postscan.h"
#include "qvcc/variant.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

PostscanOptions scanOptions;

const std::string FIXTURES = std::string(QV_TEST_SRC) + "/fixtures/postscan/";

std::string slurp(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void spit(const fs::path &p, const std::string &text)
{
    std::ofstream out(p, std::ios::binary);
    out << text;
}

std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> v;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        v.push_back(l);
    return v;
}

// The record a message should produce; marked is the source line with
// "!!!!" where the marker belongs.
std::string rec(const std::string &file, const char *sev, int id, unsigned long ln, const std::string &marked,
                const std::string &msg)
{
    char head[64];
    std::snprintf(head, sizeof head, "QVCC_%05d", id);
    std::string r = "@" + file + "\001" + sev + "\001" + head + "\001" + std::to_string(ln) + "\001" + marked +
                    "\001\001" + (id <= 5 ? "CodeSet" : "Portability") + "\001" + msg;
    if (id <= 5)
        r += "\001\001CodeSet\001the code point for this character may change on some systems";
    return r;
}

struct Scan {
    int rc = -1;
    std::vector<std::string> records; // error records, LineCounts excluded
    std::string counts;               // the LineCounts record, or empty
    std::string raw;                  // everything written to standard error
    std::string syms;                 // the symbol file
};

class CscanTest : public ::testing::Test {
protected:
    fs::path home, dir;

    void SetUp() override
    {
        home = fs::current_path();
        char tmpl[] = "postscan_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = home / tmpl;
        fs::current_path(dir);
        scanOptions.check_codeset = 1;
        scanOptions.check_filedes = 1;
        scanOptions.symbols = 0;
    }

    void TearDown() override
    {
        fs::current_path(home);
        fs::remove_all(dir);
        unsetenv("VARIANTS");
        scanOptions.variants = nullptr;
    }

    // Runs the scanner on name in the current directory, standard error in a
    // file, as the check driver does.
    Scan run(const std::string &name, const std::string &symfile = "")
    {
        Scan s;
        std::string sym = symfile.empty() ? fs::path(name).stem().string() + ".qvs" : symfile;
        std::fflush(stderr);
        int saved = dup(2);
        int fd = open("out.qve", O_WRONLY | O_CREAT | O_TRUNC, 0666);
        dup2(fd, 2);
        close(fd);
        s.rc = cscan(scanOptions, name.c_str(), sym.c_str());
        std::fflush(stderr);
        dup2(saved, 2);
        close(saved);
        s.raw = slurp("out.qve");
        for (const std::string &l : lines(s.raw)) {
            if (l.find("\001LineCounts\001") != std::string::npos)
                s.counts = l;
            else
                s.records.push_back(l);
        }
        if (fs::exists(sym))
            s.syms = slurp(sym);
        return s;
    }

    Scan fixture(const std::string &name)
    {
        fs::copy_file(FIXTURES + name, dir / name);
        return run(name);
    }

    Scan source(const std::string &name, const std::string &text)
    {
        spit(dir / name, text);
        return run(name);
    }
};

std::string counts(const std::string &file, const char *four)
{
    return "@" + file + "\001LineCounts\001" + four;
}

std::string sym(const char *key, const std::string &file, const char *ln, const char *name)
{
    return std::string(key) + "\t" + file + "\t" + ln + "\t" + ln + "\t" + name + "\n";
}

// The fields of a record.
std::vector<std::string> fields(const std::string &record)
{
    std::vector<std::string> v;
    size_t from = 0;
    for (size_t at; (at = record.find('\001', from)) != std::string::npos; from = at + 1)
        v.push_back(record.substr(from, at - from));
    v.push_back(record.substr(from));
    return v;
}

TEST_F(CscanTest, LineKinds)
{
    Scan s = fixture("counts.c");
    EXPECT_EQ(s.rc, 0);
    EXPECT_TRUE(s.records.empty());
    EXPECT_EQ(s.counts, counts("counts.c", "1 1 1 1"));
    EXPECT_EQ(s.raw, counts("counts.c", "1 1 1 1") + "\n");
}

TEST_F(CscanTest, CommentOpenedOnDirectiveLine)
{
    // The directive line itself holds code and comment; the three lines up
    // to the close are comment only. A continued directive is code.
    Scan s = fixture("directive_comment.c");
    EXPECT_EQ(s.counts, counts("directive_comment.c", "2 3 2 0"));
    EXPECT_EQ(s.syms, sym("dm", "directive_comment.c", "  6", "B"));
}

TEST_F(CscanTest, FileEndingInsideComment)
{
    Scan s = fixture("eof_comment.c");
    EXPECT_EQ(s.rc, 0);
    EXPECT_EQ(s.counts, counts("eof_comment.c", "1 2 0 0"));
}

TEST_F(CscanTest, PathLiterals)
{
    const std::string f = "paths.c";
    Scan s = fixture(f);
    std::vector<std::string> want = {
        rec(f, "Warning", 6, 1, "char *a = \"/etc/passwd\"!!!!;", "potential path/filename '/etc/passwd' is absolute"),
        rec(f, "Warning", 7, 2, "char *b = \"-o/x\"!!!!;", "potential path/filename '-o/x' begins with '-'"),
        rec(f, "Warning", 8, 3, "char *c = \"dir%d/y\"!!!!;",
            "potential path/filename 'dir%d/y' contains non-portable filename character '%'"),
        rec(f, "Warning", 2, 6, "char *f = \"dir#!!!!1/x\";", "variant character '#' used in literal"),
        rec(f, "Warning", 8, 6, "char *f = \"dir#1/x\"!!!!;",
            "potential path/filename 'dir#1/x' contains non-portable filename character '#'"),
        rec(f, "Warning", 7, 7, "char *g = \"-/a:b\"!!!!;", "potential path/filename '-/a:b' begins with '-'"),
        rec(f, "Warning", 8, 7, "char *g = \"-/a:b\"!!!!;",
            "potential path/filename '-/a:b' contains non-portable filename character ':'"),
        // Continued over two lines: only the last line's text is examined,
        // so the blank on the first does not count; that first line ends
        // inside the literal and is not counted.
        rec(f, "Warning", 6, 9, "/x:y\"!!!!;", "potential path/filename '/x:y' is absolute"),
        rec(f, "Warning", 8, 9, "/x:y\"!!!!;",
            "potential path/filename '/x:y' contains non-portable filename character ':'"),
    };
    EXPECT_EQ(s.records, want);
    EXPECT_EQ(s.counts, counts(f, "9 0 0 0"));
}

TEST_F(CscanTest, Escapes)
{
    const std::string f = "escapes.c";
    Scan s = fixture(f);
    std::vector<std::string> want = {
        rec(f, "Warning", 1, 1, "char *a = \"\\012\"!!!!;", "octal constant '12' used in literal"),
        // \0 alone gives nothing; \0123 is 012 and then the character 3.
        rec(f, "Warning", 1, 3, "char *c = \"\\0123!!!!\";", "octal constant '12' used in literal"),
        rec(f, "Warning", 2, 4, "char *d = \"\\\\!!!!\";", "variant character '\\' used in literal"),
        // 8 is no octal digit: the escape is \1 followed by the character 8.
        rec(f, "Warning", 1, 5, "char *e = \"\\18!!!!\";", "octal constant '1' used in literal"),
        // An escape right after the digits is still an escape: the literal
        // ends at its real quote and the word after it is code.
        rec(f, "Warning", 1, 6, "char *f = \"\\1\\!!!!\\\"; int class;", "octal constant '1' used in literal"),
        rec(f, "Warning", 2, 6, "char *f = \"\\1\\\\!!!!\"; int class;", "variant character '\\' used in literal"),
        rec(f, "Warning", 9, 6, "char *f = \"\\1\\\\\"; int class;!!!!", "use of C++ reserved keyword 'class' as identifier"),
        rec(f, "Warning", 2, 7, "char g = '\\\\!!!!';", "variant character '\\' used in literal"),
        rec(f, "Warning", 2, 8, "char *h = \"say \\\"hi\\\" {!!!!ok}\";", "variant character '{' used in literal"),
        rec(f, "Warning", 2, 8, "char *h = \"say \\\"hi\\\" {ok}!!!!\";", "variant character '}' used in literal"),
    };
    EXPECT_EQ(s.records, want);
    EXPECT_EQ(s.counts, counts(f, "8 0 0 0"));
}

TEST_F(CscanTest, CharacterConstants)
{
    const std::string f = "charconst.c";
    Scan s = fixture(f);
    std::vector<std::string> want = {
        rec(f, "Warning", 4, 3, "    int k = c - '!!!!a';", "character constant 'a' used on rhs of expression"),
        rec(f, "Warning", 3, 4, "    k = 'a' <!!!! c;", "character constant 'a' used on lhs of expression"),
        rec(f, "Warning", 5, 5, "    k = t['!!!!x'];", "character constant 'x' used as array index"),
        // c == 'a' and c - '0' give nothing.
        rec(f, "Warning", 3, 8, "    k = 'b' <=!!!! c;", "character constant 'b' used on lhs of expression"),
        rec(f, "Warning", 4, 9, "    k = c >= '!!!!A';", "character constant 'A' used on rhs of expression"),
        rec(f, "Warning", 3, 10, "    k = '\\n' -!!!! c;", "character constant '\\' used on lhs of expression"),
    };
    EXPECT_EQ(s.records, want);
    EXPECT_EQ(s.counts, counts(f, "10 0 0 2"));
}

TEST_F(CscanTest, DigitConstantsOnEitherSide)
{
    // The digits are contiguous in every character set: a digit constant
    // in arithmetic is portable on either side of the operator.
    const std::string f = "digits.c";
    Scan s = source(f, "int a = '0' + n, b = c - '0', d = '9' >= c, e = 'a' + n;\n");
    std::vector<std::string> want = {
        rec(f, "Warning", 3, 1, "int a = '0' + n, b = c - '0', d = '9' >= c, e = 'a' +!!!! n;",
            "character constant 'a' used on lhs of expression"),
    };
    EXPECT_EQ(s.records, want);
}

TEST_F(CscanTest, Dialects)
{
    // What C99 and every GNU dialect have: inline is a keyword, // opens a
    // comment to the line's end (a splice continues it). The words of later
    // C (restrict, _Bool, bool, true, false, static_assert) are never C++
    // findings.
    const std::string f = "dialect.c";
    const std::string text = "static inline int twice(int n) { return n + n; }\n"
                             "// this is a comment\n"
                             "int restrict_ok, _Bool_ok; // and code\n"
                             "int bool, true, false, static_assert, restrict, _Bool; // \\\n"
                             "    still the comment: try\n"
                             "int last;\n";
    struct Case {
        const char *dialect;
        std::vector<std::string> words; // of the C++ findings
        const char *counts;
    };
    const std::vector<Case> cases = {
        {"c89", {"inline", "this", "try"}, "6 0 0 0"},
        {"gnu89", {}, "2 2 2 0"},
        {"c99", {}, "2 2 2 0"},
        {"gnu17", {}, "2 2 2 0"},
        {"c23", {}, "2 2 2 0"},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(postscanDialect(scanOptions, c.dialect)) << c.dialect;
        Scan s = source(f, text);
        std::vector<std::string> words;
        for (const std::string &r : s.records) {
            std::vector<std::string> fl = fields(r);
            size_t q = fl[7].find('\'');
            words.push_back(fl[7].substr(q + 1, fl[7].find('\'', q + 1) - q - 1));
        }
        EXPECT_EQ(words, c.words) << c.dialect;
        EXPECT_EQ(s.counts, counts(f, c.counts)) << c.dialect;
        // Where inline is a keyword, twice is a definition.
        EXPECT_EQ(s.syms, c.words.empty() ? sym("def", f, "  1", "twice") : "") << c.dialect;
    }
    PostscanOptions o;
    EXPECT_FALSE(postscanDialect(o, "gnu"));
    EXPECT_FALSE(postscanDialect(o, "c2x"));
    EXPECT_FALSE(postscanDialect(o, "17"));
    EXPECT_EQ(o.stdc, 0);
    EXPECT_EQ(o.gnu, 0);
}

TEST_F(CscanTest, DirectiveComments)
{
    // On a directive line a delimiter inside a literal opens nothing, // is
    // a comment where the dialect has it (a /* behind it opens none), and
    // a comment opened after another one closed is seen.
    struct Case {
        const char *dialect, *directive;
        std::vector<unsigned long> lines; // of the records for 'class'
        const char *counts;
    };
    const std::vector<Case> cases = {
        {"c89", "#define OPEN \"/*\"", {2}, "2 0 0 0"},
        {"c89", "#define OPEN '\"' /* \" */", {2}, "1 0 1 0"},
        {"gnu17", "#define URL \"http://x\"", {2}, "2 0 0 0"},
        {"gnu17", "#include <x.h> // not /* this", {2}, "1 0 1 0"},
        {"c89", "#define A 1 /* one */ /* two", {}, "0 1 1 0"},
        {"gnu17", "#define A 1 // goes on \\", {}, "0 0 2 0"},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(postscanDialect(scanOptions, c.dialect));
        Scan s = source("dir.c", std::string(c.directive) + "\nint class;\n");
        std::vector<unsigned long> got;
        for (const std::string &r : s.records)
            got.push_back(std::stoul(fields(r)[3]));
        EXPECT_EQ(got, c.lines) << c.directive;
        EXPECT_EQ(s.counts, counts("dir.c", c.counts)) << c.directive;
    }
}

TEST_F(CscanTest, CplusplusWords)
{
    const std::string f = "cplusplus.c";
    Scan s = fixture(f);
    std::vector<std::string> want = {
        rec(f, "Warning", 9, 1, "int class;!!!!", "use of C++ reserved keyword 'class' as identifier"),
        rec(f, "Warning", 9, 2, "int new, delete;!!!!", "use of C++ reserved keyword 'delete' as identifier"),
        rec(f, "Warning", 9, 3, "struct s { int this;!!!! };", "use of C++ reserved keyword 'this' as identifier"),
        rec(f, "Warning", 9, 4, "#define private !!!!public", "use of C++ reserved keyword 'private' as identifier"),
        // The word ends the line: the marker stays before the newline.
        rec(f, "Warning", 9, 6, "extern int template!!!!", "use of C++ reserved keyword 'template' as identifier"),
    };
    EXPECT_EQ(s.records, want);
}

TEST_F(CscanTest, FileDescriptors)
{
    const std::string f = "filedes.c";
    Scan s = fixture(f);
    const char *m = "Use of the numeric file descriptor '%s' may not be portable";
    auto msg = [m](const char *t) {
        char b[128];
        std::snprintf(b, sizeof b, m, t);
        return std::string(b);
    };
    std::vector<std::string> want = {
        rec(f, "Warning", 10, 3, "    close(2!!!!);", msg("2")),
        // dup2(fd, 1): the first argument is an identifier.
        rec(f, "Warning", 10, 5, "    write (1!!!!, buf, n);", msg("1")),
        rec(f, "Warning", 10, 6, "    read(0 !!!!, buf, n);", msg("0 ")),
        // The newline ends a token that reaches the end of the line.
        rec(f, "Warning", 10, 8, "    close(2!!!!", msg("2")),
        rec(f, "Warning", 10, 10, "    isatty(1!!!!)", msg("1")),
        // close(1) outside a function body gives nothing.
    };
    EXPECT_EQ(s.records, want);
}

TEST_F(CscanTest, Levels)
{
    struct Case {
        int codeset, filedes;
        std::vector<std::string> ids; // id and severity of each record
    };
    const std::vector<Case> cases = {
        {0, 0, {}},
        {1, 0, {"QVCC_00009\001Warning"}},
        {2, 0, {"QVCC_00009\001Error"}},
        {0, 1, {"QVCC_00010\001Warning"}},
        {1, 2, {"QVCC_00009\001Warning", "QVCC_00010\001Error"}},
    };
    spit(dir / "lv.c", "void f(void)\n{\n    int class;\n    close(2);\n}\n");
    for (const Case &c : cases) {
        scanOptions.check_codeset = c.codeset;
        scanOptions.check_filedes = c.filedes;
        Scan s = run("lv.c");
        std::vector<std::string> got;
        for (const std::string &r : s.records) {
            size_t a = r.find('\001'), b = r.find('\001', a + 1), e = r.find('\001', b + 1);
            got.push_back(r.substr(b + 1, e - b - 1) + "\001" + r.substr(a + 1, b - a - 1));
        }
        EXPECT_EQ(got, c.ids) << c.codeset << " " << c.filedes;
        EXPECT_EQ(s.counts, counts("lv.c", "3 0 0 2"));
        // Symbol lines do not depend on the levels.
        EXPECT_EQ(s.syms, sym("def", "lv.c", "  1", "f"));
    }
}

TEST_F(CscanTest, LineDirectives)
{
    Scan s = fixture("linedir.c");
    ASSERT_EQ(s.records.size(), 4u);
    // After the number, the name in quotes; a quote right after the number
    // leaves the name as it was; blanks after '#' are allowed.
    const char *want[][2] = {{"@gen.y", "200"}, {"@gen.y", "300"}, {"@gen.y", "400"}, {"@x.y", "7"}};
    for (size_t i = 0; i < 4; ++i) {
        std::vector<std::string> fields;
        std::istringstream in(s.records[i]);
        for (std::string fl; std::getline(in, fl, '\001');)
            fields.push_back(fl);
        ASSERT_GE(fields.size(), 4u);
        EXPECT_EQ(fields[0], want[i][0]);
        EXPECT_EQ(fields[3], want[i][1]);
    }
    // The LineCounts record keeps the scanned file's own name.
    EXPECT_EQ(s.counts, counts("linedir.c", "9 0 0 0"));
}

TEST_F(CscanTest, MacroSymbolLines)
{
    // Only macros with parameters; a '#' after a blank is no directive.
    Scan s = fixture("macros.c");
    EXPECT_EQ(s.syms, sym("dm", "macros.c", "  1", "max") + sym("dm", "macros.c", "  4", "tab"));
}

TEST_F(CscanTest, FunctionDefinitions)
{
    // Old-style main is recorded with the line of its '('; prototypes,
    // initialisers and struct declarations are not definitions.
    Scan s = fixture("oldstyle.c");
    EXPECT_EQ(s.syms, sym("def", "oldstyle.c", "  3", "main") + sym("def", "oldstyle.c", " 10", "helper") +
                          sym("def", "oldstyle.c", " 14", "after"));
    EXPECT_EQ(s.counts, counts("oldstyle.c", "11 0 0 6"));
}

TEST_F(CscanTest, TwoLetterKeywords)
{
    // "if" after an indented '#' is the keyword, so "defined(X)" opens no
    // function header whose name a later body would record.
    const std::string f = "indented.c";
    Scan s = source(f, "  #if defined(X)\nint f(void){ return 1; }\n  #endif\n"
                       "int g(void){ do { } while (0); return 0; }\n");
    EXPECT_EQ(s.syms, sym("def", f, "  4", "g"));
}

TEST_F(CscanTest, TypedefNames)
{
    // Tags of struct, union and enum are not typedef names.
    const std::string f = "typedefs.c";
    Scan s = fixture(f);
    EXPECT_EQ(s.syms, sym("def", f, "  1", "name_t") + sym("def", f, "  2", "ulong") + sym("def", f, "  3", "value_t") +
                          sym("def", f, "  4", "colour") + sym("def", f, "  5", "handler_t") +
                          sym("def", f, "  6", "tag2_t") + sym("def", f, "  6", "tag2_p"));
}

TEST_F(CscanTest, LongLine)
{
    // Past character 2047 nothing is checked or counted, but the comment
    // opened there is followed: it swallows the next line, as in C.
    std::string first = "int a;" + std::string(2041, ' ');
    first += "int class; /*";
    first += std::string(3000 - first.size(), 'x');
    Scan s = source("long.c", first + "\nint this; */\nint try;\n");
    ASSERT_EQ(s.records.size(), 1u);
    EXPECT_EQ(s.records[0], rec("long.c", "Warning", 9, 3, "int try;!!!!",
                                "use of C++ reserved keyword 'try' as identifier"));
    EXPECT_EQ(s.counts, counts("long.c", "2 1 0 0"));
}

TEST_F(CscanTest, LongLineRestKeepsTheScanInStep)
{
    // A line of more than 2047 characters whose rest closes or opens a
    // literal, a comment or a directive: the lines after it start as they
    // would. cut is what stands at the cut (the 2047th character ends
    // before it), rest what follows up to the line end.
    struct Case {
        const char *what, *head, *cut, *rest;
        int modern;
        std::vector<unsigned long> lines; // of the records for 'class' and 'this'
        const char *counts;
    };
    const std::vector<Case> cases = {
        {"string closed in the rest", "char *s = \"", "", "x\";", 0, {2, 3}, "3 0 0 1"},
        {"string closed two pieces on", "char *s = \"", "", "", 0, {2, 3}, "3 0 0 1"},
        {"escaped quote at the cut", "char *s = \"", "\\", "\" still the string\";", 0, {2, 3}, "3 0 0 1"},
        {"constant closed in the rest", "int c = '", "", "x';", 0, {2, 3}, "3 0 0 1"},
        {"comment closed in the rest", "int a; /*", "", " */", 0, {2, 3}, "2 0 1 1"},
        {"close split at the cut", "int a; /*", "*", "/", 0, {2, 3}, "2 0 1 1"},
        {"opener split at the cut", "int a; ", "/", "* never closed", 0, {}, "1 3 0 0"},
        {"// comment spliced on", "int a; ", "", " // \\", 1, {3}, "2 1 0 1"},
        {"directive continued", "#define LONG(x) \"", "", "\" \\", 0, {3}, "3 0 0 1"},
        {"directive comment opened", "#define LONG(x) ", "", "/* open", 0, {}, "1 3 0 0"},
    };
    const std::string next = "int class;\nint this;\n}\n";
    for (const Case &c : cases) {
        scanOptions.gnu = c.modern;
        std::string first = c.head;
        first += std::string(2047 - first.size() - std::strlen(c.cut), ' ') + c.cut + c.rest;
        if (*c.rest == '\0')
            first += std::string(3000, 'y') + "\";";
        Scan s = source("rest.c", first + "\n" + next);
        std::vector<unsigned long> got;
        for (const std::string &r : s.records)
            got.push_back(std::stoul(fields(r)[3]));
        EXPECT_EQ(got, c.lines) << c.what;
        EXPECT_EQ(s.counts, counts("rest.c", c.counts)) << c.what;
    }
}

TEST_F(CscanTest, RecordsOfLongLinesFitTheRecordReader)
{
    // The record reader takes pieces of 2047 bytes: a record that quotes a
    // long line gives way in its source text, never in its finding, and
    // keeps its marker.
    for (size_t length : {1990, 2030, 2046, 2047, 5000}) {
        for (bool longName : {false, true}) {
            std::string head = longName ? "#line 1 \"" + std::string(255, 'f') + "\"\n" : "";
            std::string text = "char *p = \"/etc/x\";";
            text += std::string(std::min<size_t>(length, 2047) - text.size() - 10, ' ') + "int class;";
            text += std::string(length - std::min<size_t>(length, 2047), 'x');
            Scan s = source("long.c", head + text + "\n");
            ASSERT_EQ(s.records.size(), 2u) << length;
            const char *messages[] = {"potential path/filename '/etc/x' is absolute",
                                      "use of C++ reserved keyword 'class' as identifier"};
            for (size_t i = 0; i < 2; i++) {
                const std::string &r = s.records[i];
                EXPECT_LE(r.size() + 1, 2047u) << length << " " << longName;
                std::vector<std::string> f = fields(r);
                ASSERT_EQ(f.size(), 8u) << r;
                EXPECT_EQ(f[2], i == 0 ? "QVCC_00006" : "QVCC_00009");
                EXPECT_EQ(f[7], messages[i]);
                size_t marker = f[4].find("!!!!");
                ASSERT_NE(marker, std::string::npos) << r;
                std::string quoted = f[4].substr(0, marker) + f[4].substr(marker + 4);
                EXPECT_EQ(text.compare(0, quoted.size(), quoted), 0) << length;
                if (r.size() + 1 < 2047) {
                    EXPECT_EQ(quoted.size(), std::min<size_t>(length, 2047));
                }
            }
            EXPECT_EQ(s.records[0].find("\"/!!!!etc/x"), std::string::npos);
            EXPECT_NE(s.records[0].find("\"/etc/x\"!!!!;"), std::string::npos);
        }
    }
}

TEST_F(CscanTest, LineEndsCountAsInTheFrontEnd)
{
    // CR, LF and CR LF each end one line, as the C front end counts them;
    // the records and counts of a file do not depend on which it uses.
    const std::vector<std::string> text = {
        "#include <stdio.h>", "", "int class;", "#define LONG(x) \\", "    x", "char *p = \"/tmp/x\"; /* c */",
        "/* only a comment */", "int this;",
    };
    auto join = [&](const std::string &end) {
        std::string t;
        for (const std::string &l : text)
            t += l + end;
        return t;
    };
    Scan lf = source("lf.c", join("\n"));
    std::vector<std::string> want = {
        rec("ends.c", "Warning", 9, 3, "int class;!!!!", "use of C++ reserved keyword 'class' as identifier"),
        rec("ends.c", "Warning", 6, 6, "char *p = \"/tmp/x\"!!!!; /* c */", "potential path/filename '/tmp/x' is absolute"),
        rec("ends.c", "Warning", 9, 8, "int this;!!!!", "use of C++ reserved keyword 'this' as identifier"),
    };
    for (const char *end : {"\n", "\r", "\r\n"}) {
        Scan s = source("ends.c", join(end));
        EXPECT_EQ(s.records, want) << (int)end[0] << " " << (int)end[1];
        EXPECT_EQ(s.counts, counts("ends.c", "5 1 1 1")) << (int)end[0] << " " << (int)end[1];
        EXPECT_EQ(s.syms, sym("dm", "ends.c", "  4", "LONG")) << (int)end[0];
    }
    // LF CR is two line ends, as is CR CR; a last CR ends the last line.
    Scan s = source("two.c", "int a;\n\rint class;\r\rint try;\r");
    EXPECT_EQ(s.records, (std::vector<std::string>{
                             rec("two.c", "Warning", 9, 3, "int class;!!!!", "use of C++ reserved keyword 'class' as identifier"),
                             rec("two.c", "Warning", 9, 5, "int try;!!!!", "use of C++ reserved keyword 'try' as identifier"),
                         }));
    EXPECT_EQ(s.counts, counts("two.c", "3 0 0 2"));
    // A long line ends at its CR too.
    s = source("long.c", std::string(3000, ' ') + "\rint class;\r");
    ASSERT_EQ(s.records.size(), 1u);
    EXPECT_EQ(s.records[0], rec("long.c", "Warning", 9, 2, "int class;!!!!", "use of C++ reserved keyword 'class' as identifier"));
}

TEST_F(CscanTest, LongNamesAreCut)
{
    std::string name(300, 'n');
    Scan s = source("names.c", "#define " + name + "(x) x\n#line 5 \"" + std::string(300, 'f') + "\"\nint this;\n");
    EXPECT_EQ(s.syms, "dm\tnames.c\t  1\t  1\t" + std::string(255, 'n') + "\n");
    ASSERT_EQ(s.records.size(), 1u);
    std::string want = "@";
    want.append(255, 'f').append("\001W");
    EXPECT_EQ(s.records[0].substr(0, 258), want);
}

TEST_F(CscanTest, RecordsNeverSplit)
{
    // A quote that ends the line starts no constant worth a message, so no
    // newline reaches a record's message.
    Scan s = source("eol.c", "int k = c - '\n';\nint m = t['\n'];\n");
    for (const std::string &r : s.records)
        EXPECT_EQ(r[0], '@') << r;
    EXPECT_EQ(s.records.size(), 0u);
}

TEST_F(CscanTest, LocalVariantCharacters)
{
    // The third local character (left bracket) is 0xC4, the ninth ('#') 0xA3.
    std::string v = "\\][}{^~!#|$@`";
    v[2] = '\xC4';
    v[8] = '\xA3';
    setenv("VARIANTS", v.c_str(), 1);
    VariantTables local;
    qv_setinvariant(local);
    scanOptions.variants = &local;
    const std::string f = "local.c";
    Scan s = source(f, "\xA3" "define sq(x) x\n"
                       "char *s = \"a\xC4" "b\";\n"
                       "int k = t\xC4'x'];\n"
                       "#define notdirective(x) x\n"
                       "char *u = \"[\";\n");
    std::vector<std::string> want = {
        rec(f, "Warning", 2, 2, "char *s = \"a\xC4!!!!b\";", "variant character '\xC4' used in literal"),
        rec(f, "Warning", 5, 3, "int k = t\xC4'!!!!x'];", "character constant 'x' used as array index"),
        // The ASCII bracket keeps its own meaning.
        rec(f, "Warning", 2, 5, "char *u = \"[!!!!\";", "variant character '[' used in literal"),
    };
    EXPECT_EQ(s.records, want);
    // Only the local '#' starts a directive.
    EXPECT_EQ(s.syms, sym("dm", f, "  1", "sq"));
}

TEST_F(CscanTest, CheckerSymbolFileLeftAlone)
{
    spit(dir / "a.c", "#define max(a,b) a\nint f(void) { return 0; }\n");
    spit(dir / "a.qvs", "written by the checker\n");
    scanOptions.symbols = 1;
    Scan s = run("a.c");
    EXPECT_EQ(s.rc, 0);
    EXPECT_EQ(s.syms, "written by the checker\n");
    EXPECT_EQ(s.counts, counts("a.c", "2 0 0 0"));

    // Without one, the scanner's own lines replace whatever was there.
    scanOptions.symbols = 0;
    s = run("a.c");
    EXPECT_EQ(s.syms, sym("dm", "a.c", "  1", "max") + sym("def", "a.c", "  2", "f"));
}

TEST_F(CscanTest, OpenFailures)
{
    // Neither a missing source nor an uncreatable symbol file leaves any
    // record, not even the line counts.
    Scan s = run("missing.c");
    EXPECT_EQ(s.rc, 1);
    EXPECT_EQ(s.raw, "");

    spit(dir / "b.c", "int class;\n");
    s = run("b.c", "no/such/dir/b.qvs");
    EXPECT_EQ(s.rc, 1);
    EXPECT_EQ(s.raw, "");

    // The symbol file is not needed when the checker wrote one.
    scanOptions.symbols = 1;
    s = run("b.c", "no/such/dir/b.qvs");
    EXPECT_EQ(s.rc, 0);
    EXPECT_EQ(s.counts, counts("b.c", "1 0 0 0"));
}

TEST_F(CscanTest, NulByteEndsTheText)
{
    // What follows a NUL on its line is not scanned, and the next line is
    // read whole.
    Scan s = source("nul.c", std::string("int class;\0 int this;\nint try;\n", 31));
    ASSERT_EQ(s.records.size(), 2u);
    EXPECT_EQ(s.records[0], rec("nul.c", "Warning", 9, 1, "int class;!!!!",
                                "use of C++ reserved keyword 'class' as identifier"));
    EXPECT_EQ(s.records[1], rec("nul.c", "Warning", 9, 2, "int try;!!!!",
                                "use of C++ reserved keyword 'try' as identifier"));
    EXPECT_EQ(s.counts, counts("nul.c", "2 0 0 0"));
}

TEST_F(CscanTest, ReadErrorIsReported)
{
    // A directory opens for reading but cannot be read: the scan ends with
    // the result 1, and the line counts of what was read still come.
    fs::create_directory(dir / "dir.c");
    Scan s = run("dir.c");
    EXPECT_EQ(s.rc, 1);
    EXPECT_EQ(s.raw, counts("dir.c", "0 0 0 0") + "\n");
}

TEST_F(CscanTest, TwoScansAtOnceKeepTheirOwnState)
{
    // Each scan has a state of its own: two at once, in two threads, with
    // other files, other options and other variant maps, give what each
    // gives alone.
    std::string a, b;
    for (int i = 0; i < 3000; ++i) {
        a += "#line " + std::to_string(10 * i + 1) + " \"gen.c\"\n"
             "typedef int t" + std::to_string(i) + "; int f" + std::to_string(i) +
             "(void) { return write(1, \"/abs[x\", k['a']); } /* open\n";
        b += "*/ char *class = \"-da/sh\"; // " + std::string(i % 5 == 0 ? 3000 : 10, 'x') + "\n"
             "#define m" + std::to_string(i) + "(x) x\n";
    }
    spit(dir / "a.c", a);
    spit(dir / "b.c", b);
    PostscanOptions one = scanOptions;
    PostscanOptions two = scanOptions;
    two.check_codeset = 2;
    two.check_filedes = 0;
    two.gnu = 1;
    setenv("VARIANTS", "\\]\xc4}{^~!#|$@`", 1);
    VariantTables local;
    qv_setinvariant(local);
    two.variants = &local;
    auto scan = [](const PostscanOptions &options, const char *name, const std::string &tag) {
        std::string out = std::string(name) + tag;
        FILE *f = std::fopen((out + ".qve").c_str(), "w");
        int rc = cscanAt(options, AT_FDCWD, f, name, (out + ".qvs").c_str());
        std::fclose(f);
        return rc;
    };
    ASSERT_EQ(scan(one, "a.c", ".alone"), 0);
    ASSERT_EQ(scan(two, "b.c", ".alone"), 0);
    std::string aAlone = slurp("a.c.alone.qve"), bAlone = slurp("b.c.alone.qve");
    ASSERT_NE(aAlone.find("QVCC_00010"), std::string::npos);
    ASSERT_NE(bAlone.find("\001Error\001QVCC_00007\001"), std::string::npos);
    for (int round = 0; round < 5; ++round) {
        int ra = -1, rb = -1;
        std::thread ta([&] { ra = scan(one, "a.c", ".both"); });
        std::thread tb([&] { rb = scan(two, "b.c", ".both"); });
        ta.join();
        tb.join();
        EXPECT_EQ(ra, 0);
        EXPECT_EQ(rb, 0);
        EXPECT_EQ(slurp("a.c.both.qve"), aAlone) << round;
        EXPECT_EQ(slurp("b.c.both.qve"), bAlone) << round;
        EXPECT_EQ(slurp("a.c.both.qvs"), slurp("a.c.alone.qvs")) << round;
        EXPECT_EQ(slurp("b.c.both.qvs"), slurp("b.c.alone.qvs")) << round;
    }
}

} // namespace
