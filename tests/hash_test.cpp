#include "common/hash.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

TEST(Hash, OnlyTheTextsBytesCount)
{
    // Every length up to two words, from inside a longer buffer whose
    // following bytes differ: the hash reads none of them.
    const std::string a = "abcdefghijklmnopqrstuvwxyz0123456789", b = "abcdefghijklmnopqrstuvwxyz!!!!!!!!!!";
    for (size_t n = 0; n <= 26; n++)
        EXPECT_EQ(qv_hashText(a.data(), n), qv_hashText(b.data(), n)) << n;
}

TEST(Hash, TextsThatDifferAnywhereSpreadOverTheLowBits)
{
    // Names that differ in one byte at the start, the middle or the end, and
    // in length alone: a table of 4096 slots places them apart.
    std::set<uint64_t> hashes, slots;
    int texts = 0;
    for (std::string stem : {"", "x", "abc", "abcdefg", "abcdefgh", "abcdefghijklmnop", "a_rather_long_identifier"})
        for (char c = 'a'; c <= 'z'; c++)
            for (size_t at : {size_t(0), stem.size() / 2, stem.size()}) {
                std::string s = stem;
                s.insert(at, 1, c);
                if (!hashes.insert(qv_hashText(s.data(), s.size())).second)
                    continue; // the same text again
                slots.insert(qv_hashText(s.data(), s.size()) & 4095);
                texts++;
            }
    EXPECT_GT(texts, 300);
    EXPECT_GT(slots.size(), texts * 9 / 10);
    EXPECT_NE(qv_hashText("a\0", 2), qv_hashText("a", 1));
}
