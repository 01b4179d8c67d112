/*
 * Checks a scanner of C preprocessor conditions by feeding it small literal sources and comparing
 * what it reports. Most tests send a text through scan() and then read the resulting
 * FileConditions: the conditions at a line, the fallbacks, the definitions and the declarations. A
 * set of conditions is a list of canonical strings that must all hold, and an empty list means no
 * condition. The remaining tests call the string helpers directly, and one ties them together by
 * evaluating a text that parseCondition produced. Lists are compared element by element, so order
 * counts throughout.
 */
#include "conditions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Conds = std::vector<std::string>;

// The tests pass temporaries here and read the result after the text is gone, so a FileConditions
// must own whatever it keeps of the source.
FileConditions scan(const std::string &text)
{
    return scanConditions(text.data(), text.size());
}

// An && at the top level splits the expression into separate entries, while an || stays inside one
// parenthesised entry. Tests of a name stay bare; a comparison, a ?: or a __has_include is kept
// whole in square brackets.
TEST(ConditionsTest, ExpressionsGetOneCanonicalText)
{
    // Constants fold away: "1 && defined(A)" keeps only the second term, "0 || X" becomes X, and
    // "1" leaves an empty list because nothing remains to be required. A double negation cancels
    // too. The blank in ' ' is spelled \x20, so removing spaces cannot change the character being
    // compared.
    struct Case {
        const char *expr;
        Conds want;
    } cases[] = {
        {"defined SIGCLD", {"defined(SIGCLD)"}},
        {" defined ( SIGCLD ) ", {"defined(SIGCLD)"}},
        {"!defined(_WIN32) && (defined(__linux__) || defined __APPLE__)",
         {"!defined(_WIN32)", "(defined(__linux__)||defined(__APPLE__))"}},
        {"HAVE_FORK && __GNUC__ >= 5", {"HAVE_FORK", "[__GNUC__>=5]"}},
        {"!(A || B)", {"!(A||B)"}},
        {"!!defined(A)", {"defined(A)"}},
        {"1 && defined(A)", {"defined(A)"}},
        {"1", {}},
        {"0 || X", {"X"}},
        {"A ? B : C || D", {"[A?B:C||D]"}},
        {"__has_include(<termios.h>)", {"[__has_include(<termios.h>)]"}},
        {"X == ' '", {"[X=='\\x20']"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseCondition(c.expr), c.want) << c.expr;
}

TEST(ConditionsTest, BranchesCarryTheNegationsOfTheConditionsBefore)
{
    FileConditions fc = scan("int a;\n"                     // 1
                             "#ifdef __GLIBC__\n"           // 2
                             "int b;\n"                     // 3
                             "#elif defined(_WIN32)\n"      // 4
                             "int c;\n"                     // 5
                             "#else\n"                      // 6
                             "# if HAVE_FORK /* a\n"        // 7
                             "   comment */\n"              // 8
                             "int d;\n"                     // 9
                             "# endif\n"                    // 10
                             "int e;\n"                     // 11
                             "#endif\n"                     // 12
                             "int f;\n");                   // 13
    EXPECT_EQ(conditionAt(fc, 1), Conds{});
    // A directive's own line belongs to the code around it; the condition starts on the line
    // after.
    EXPECT_EQ(conditionAt(fc, 2), Conds{});
    EXPECT_EQ(conditionAt(fc, 3), Conds{"defined(__GLIBC__)"});
    // An #elif branch first denies the conditions tried before it, then adds its own.
    EXPECT_EQ(conditionAt(fc, 5), (Conds{"!defined(__GLIBC__)", "defined(_WIN32)"}));
    // Outer conditions come before inner ones. The #else has no condition of its own, so it
    // contributes just the two negations, and the nested # if appends HAVE_FORK.
    EXPECT_EQ(conditionAt(fc, 9), (Conds{"!defined(__GLIBC__)", "!defined(_WIN32)", "HAVE_FORK"}));
    // The inner # endif removes HAVE_FORK alone; the #else branch is still open here.
    EXPECT_EQ(conditionAt(fc, 11), (Conds{"!defined(__GLIBC__)", "!defined(_WIN32)"}));
    EXPECT_EQ(conditionAt(fc, 13), Conds{});
}

TEST(ConditionsTest, DirectivesInCommentsStringsAndContinuationsAreReadAsTheCompilerReadsThem)
{
    FileConditions fc = scan("/*\n#ifdef A\n*/\n"        // 1-3
                             "const char *s = \"#if B\";\n" // 4
                             "#if defined(C) && \\\n"     // 5
                             "    !defined(D)\n"          // 6
                             "int x;\n"                   // 7
                             "#endif\n");
    EXPECT_EQ(conditionAt(fc, 4), Conds{});
    EXPECT_EQ(conditionAt(fc, 7), (Conds{"defined(C)", "!defined(D)"}));
}

TEST(ConditionsTest, FallbacksAreTheProgramsDefinitionsOfWhatItFoundUndefined)
{
    // A fallback needs the macro being defined to be the one tested as undefined, whether by
    // #ifndef or by !defined. SIGCHLD_ALIAS is defined under a test of a different name, so it is
    // left out.
    FileConditions fc = scan("#ifndef O_NOCTTY\n"
                             "#define O_NOCTTY 0\n"
                             "#endif\n"
                             "#if !defined(O_CLOEXEC)\n"
                             "# define O_CLOEXEC 0\n"
                             "#endif\n"
                             "#ifdef SIGCLD\n"
                             "#define SIGCHLD_ALIAS SIGCLD\n"
                             "#endif\n");
    // Each number is the line of the #define, not that of the test above it.
    std::vector<std::pair<std::string, unsigned>> want = {{"O_NOCTTY", 2}, {"O_CLOEXEC", 5}};
    EXPECT_EQ(fc.fallbacks, want);
}

TEST(ConditionsTest, AnIncludeGuardIsNoCondition)
{
    FileConditions guarded = scan("#ifndef M_H\n#define M_H\nint a;\n#ifndef X\nint b;\n#endif\n#endif\n");
    EXPECT_EQ(conditionAt(guarded, 3), Conds{});
    EXPECT_EQ(conditionAt(guarded, 5), Conds{"!defined(X)"});
    EXPECT_TRUE(guarded.fallbacks.empty());
    // Code after the #endif: the first branch is a real condition.
    FileConditions open = scan("#ifndef M_H\n#define M_H\nint a;\n#endif\nint b;\n#ifdef Y\n#endif\n");
    EXPECT_EQ(conditionAt(open, 3), Conds{"!defined(M_H)"});
}

TEST(ConditionsTest, ConditionMacrosAreNamedOnce)
{
    // Names come in order of first appearance. HAVE_FORK occurs in two of the texts but is listed
    // once, and neither the word defined nor the number 5 counts as a macro.
    EXPECT_EQ(conditionMacros({"defined(HAVE_FORK)", "!(HAVE_FORK||USE_X)", "[__GNUC__>=5]"}),
              (Conds{"HAVE_FORK", "USE_X", "__GNUC__"}));
}

TEST(ConditionsTest, EveryDefinitionIsRecordedWithItsBranch)
{
    FileConditions fc = scan("#ifdef _WIN32\n"                         // 1
                             "#define PIDLOCK 0\n"                      // 2
                             "#define munmap(p, n) UnmapViewOfFile(p)\n" // 3
                             "#else\n"                                  // 4
                             "# define PIDLOCK ( 1 )\n"                 // 5
                             "#define EMPTY\n"                          // 6
                             "#define PAREN (x)\n"                      // 7
                             "#endif\n"                                 // 8
                             "#undef PIDLOCK\n"                         // 9
                             "#define 1BAD\n");                         // 10
    // A function-like macro has "()" for its body instead of its expansion, as munmap shows. PAREN
    // has a space before its parenthesis, so it is an object-like macro with the body "(x)". An
    // #undef is recorded as well, with an empty body.
    struct Want {
        const char *name;
        unsigned line;
        bool undef;
        const char *body;
        Conds cond;
    } want[] = {
        {"PIDLOCK", 2, false, "0", {"defined(_WIN32)"}},
        {"munmap", 3, false, "()", {"defined(_WIN32)"}},
        {"PIDLOCK", 5, false, "(1)", {"!defined(_WIN32)"}},
        {"EMPTY", 6, false, "", {"!defined(_WIN32)"}},
        {"PAREN", 7, false, "(x)", {"!defined(_WIN32)"}},
        {"PIDLOCK", 9, true, "", {}},
    };
    // Must be an ASSERT: the loop indexes fc.definitions by the size of want, and a shorter list
    // would be read past its end.
    ASSERT_EQ(fc.definitions.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        const MacroDefinition &d = fc.definitions[i];
        EXPECT_EQ(d.name, want[i].name) << i;
        EXPECT_EQ(d.line, want[i].line) << i;
        EXPECT_EQ(d.undef, want[i].undef) << i;
        EXPECT_EQ(d.body, want[i].body) << i;
        EXPECT_EQ(d.cond, want[i].cond) << i;
    }
}

// The values are 1 for true, 0 for false and -1 for unknown. An unknown operand matters only when
// the other one does not settle the result.
TEST(ConditionsTest, ConditionsHaveThreeValues)
{
    // The atoms: _WIN32 undefined, PIDLOCK 1, anything else unknown.
    auto atom = [](const std::string &a) {
        if (a == "defined(_WIN32)" || a == "_WIN32")
            return 0;
        if (a == "PIDLOCK" || a == "defined(PIDLOCK)")
            return 1;
        return -1;
    };
    // For example, "defined(X)&&!PIDLOCK" is -1 and 0, which is 0 whatever X is, while
    // "defined(X)&&PIDLOCK" stays -1. Negating an unknown keeps it unknown: in
    // "!(defined(_WIN32)||[__GNUC__>=5])" the inside is 0 or -1, hence -1. Empty text is 1,
    // matching the empty list for no condition.
    struct Case {
        const char *text;
        int want;
    } cases[] = {
        {"", 1},
        {"defined(_WIN32)", 0},
        {"!defined(_WIN32)", 1},
        {"!PIDLOCK", 0},
        {"(defined(X)||PIDLOCK)", 1},
        {"defined(X)&&PIDLOCK", -1},
        {"defined(X)&&!PIDLOCK", 0},
        {"!(defined(_WIN32)||[__GNUC__>=5])", -1},
        {"!defined(_WIN32)&&!(X||_WIN32)", -1},
        {"1&&!0", 1},
        {"defined(_WIN32)&&[x(y)]", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(conditionValue(c.text, atom), c.want) << c.text;
    // Every canonical text reads back as the expression it came from.
    EXPECT_EQ(conditionValue(parseCondition("!defined(_WIN32) && (defined(X) || PIDLOCK)")[1], atom), 1);
    // A name is given back when the text is a plain test of one macro; a bracketed comparison
    // gives an empty string.
    EXPECT_EQ(testedMacro("defined(HAVE_X)"), "HAVE_X");
    EXPECT_EQ(testedMacro("PIDLOCK"), "PIDLOCK");
    EXPECT_EQ(testedMacro("[A>1]"), "");
}

TEST(ConditionsTest, FileScopeFunctionsAndVariablesAreFoundInEveryBranch)
{
    FileConditions fc = scan("#ifdef _WIN32\n"                                    // 1
                             "static int getpagesize(void)\n"                     // 2
                             "{\n"                                                // 3
                             "    int local = sysconf(1);\n"                      // 4
                             "    return local;\n"                                // 5
                             "}\n"                                                // 6
                             "extern char **environ, *progname;\n"               // 7
                             "char *strdup(const char *), buf[10] = {0};\n"      // 8
                             "#endif\n"                                           // 9
                             "typedef int pid_t;\n"                               // 10
                             "static int (*hook)(void);\n"                        // 11
                             "int width = compute(3);\n"                          // 12
                             "DECLARE(thing);\n"                                  // 13
                             "struct s { int member; } one;\n"                    // 14
                             "static const char *const names[] = {\"a\"};\n");  // 15
    std::vector<std::pair<std::string, unsigned>> names;
    for (const MacroDefinition &d : fc.declarations)
        names.emplace_back(d.name, d.line);
    std::vector<std::pair<std::string, unsigned>> want = {{"getpagesize", 2}, {"environ", 7}, {"progname", 7},
                                                          {"strdup", 8},      {"buf", 8},     {"width", 12},
                                                          {"names", 15}};
    EXPECT_EQ(names, want);
    // Entry 0 is getpagesize, inside the #ifdef; entry 5 is width, which follows the #endif and so
    // has no condition.
    EXPECT_EQ(fc.declarations[0].cond, Conds{"defined(_WIN32)"});
    EXPECT_EQ(fc.declarations[5].cond, Conds{});
}

} // namespace

TEST(ConditionsTest, TypeNamesAreTheTagsTypedefsMembersAndConstantsATextDefines)
{
    // Names are expected in source order. A bit-field gives its name without the width, and a
    // function pointer gives the name inside its parentheses. In the last case the macro, the
    // function and the variable x are left out, yet the member of a struct local to the function
    // is found.
    struct Case {
        const char *text;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"struct passwd {\n char *pw_name;\n char *pw_dir, *pw_shell;\n};\n", {"passwd", "pw_name", "pw_dir", "pw_shell"}},
        {"typedef struct { int fd; unsigned ready : 1; } poll_t;\n", {"fd", "ready", "poll_t"}},
        {"typedef int (*handler_t)(int);\nstruct ops { int (*open)(const char *); };\n", {"handler_t", "ops", "open"}},
        {"enum { DT_UNKNOWN, DT_DIR = 4, DT_REG };\n", {"DT_UNKNOWN", "DT_DIR", "DT_REG"}},
        // A tag only named, in a declaration or a member, is not defined.
        {"struct sockaddr;\nint bind(int, struct sockaddr *);\nstruct s { struct tm *when; };\n", {"s", "when"}},
        {"#define NAME 1\nint f(void) { struct { int local; } x; return 0; }\n", {"local"}},
    };
    for (const Case &c : cases) {
        std::vector<std::string> got;
        for (const auto &[name, line] : typeNames(c.text, std::strlen(c.text)))
            got.push_back(name);
        EXPECT_EQ(got, c.names) << c.text;
    }
}
