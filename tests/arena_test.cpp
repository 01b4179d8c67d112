#include "common/arena.h"

#include <gtest/gtest.h>

#include <string>

TEST(Arena, PiecesAreAlignedApartAndStayWhereTheyAre)
{
    Arena a{{}, 256};
    const char *first = arenaStore(a, "first");
    char *odd = arenaAlloc(a, 3, 1);
    char *word = arenaAlloc(a, 24, 8);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(word) % 8, 0u);
    EXPECT_GE(word, odd + 3);
    // More than a block at once: a block of its own, the earlier ones kept.
    std::string big(1000, 'x');
    const char *copy = arenaStore(a, big);
    EXPECT_EQ(copy, big);
    EXPECT_STREQ(first, "first");
    EXPECT_STREQ(arenaStore(a, std::string_view()), "");
    EXPECT_GE(a.blocks.size(), 2u);
    arenaClear(a);
    EXPECT_TRUE(a.blocks.empty());
    EXPECT_STREQ(arenaStore(a, "again"), "again");
}
