#include "conditions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Conds = std::vector<std::string>;

FileConditions scan(const std::string &text)
{
    return scanConditions(text.data(), text.size());
}

TEST(ConditionsTest, ExpressionsGetOneCanonicalText)
{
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
    EXPECT_EQ(conditionAt(fc, 2), Conds{});
    EXPECT_EQ(conditionAt(fc, 3), Conds{"defined(__GLIBC__)"});
    EXPECT_EQ(conditionAt(fc, 5), (Conds{"!defined(__GLIBC__)", "defined(_WIN32)"}));
    EXPECT_EQ(conditionAt(fc, 9), (Conds{"!defined(__GLIBC__)", "!defined(_WIN32)", "HAVE_FORK"}));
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
    FileConditions fc = scan("#ifndef O_NOCTTY\n"
                             "#define O_NOCTTY 0\n"
                             "#endif\n"
                             "#if !defined(O_CLOEXEC)\n"
                             "# define O_CLOEXEC 0\n"
                             "#endif\n"
                             "#ifdef SIGCLD\n"
                             "#define SIGCHLD_ALIAS SIGCLD\n"
                             "#endif\n");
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
    EXPECT_EQ(conditionMacros({"defined(HAVE_FORK)", "!(HAVE_FORK||USE_X)", "[__GNUC__>=5]"}),
              (Conds{"HAVE_FORK", "USE_X", "__GNUC__"}));
}

} // namespace
