#include "words.h"

#include <gtest/gtest.h>

TEST(Words, StatusWordsAndCheckNames)
{
    for (const char *w : {"check", "warn", "dont"})
        EXPECT_TRUE(checkWordIn(check_status, w)) << w;
    for (const char *w : {"", "Check", "warning", "don"})
        EXPECT_FALSE(checkWordIn(check_status, w)) << w;
    EXPECT_TRUE(checkWordIn(tchk_checks, "weak_proto"));
    EXPECT_TRUE(checkWordIn(tchk_checks, "interface_decl"));
    EXPECT_FALSE(checkWordIn(tchk_checks, "code_set")); // the driver's own
}

TEST(Words, GccVersionWords)
{
    struct Case {
        const char *word;
        bool good;
    } cases[] = {
        {"0", true},    {"12", true},   {"4.2.1", true}, {"12.2", true}, {"1234.5", true},
        {"", false},    {"12.", false}, {".1", false},   {"1..2", false}, {"1.2.3.4", false},
        {"12345", false}, {"4.2a", false}, {"-1", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(qv_gnucVersionWord(c.word), c.good) << c.word;
}
