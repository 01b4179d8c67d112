#include "common/string_table.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/hash.h"

namespace {

uint32_t hashOf(const std::string &s)
{
    return (uint32_t)qv_hashText(s.data(), s.size());
}

// One pointer per text, through growth, for texts that share prefixes and
// lengths and for the empty text; values stay with their keys.
TEST(StringTable, OneKeyPerTextThroughGrowth)
{
    StrTable<> t{{}, 0, 4};
    Arena keys{{}, 256};
    std::vector<std::string> texts{""};
    for (int i = 0; i < 3000; i++)
        texts.push_back("name" + std::to_string(i % 1000) + (i < 1000 ? "" : i < 2000 ? "x" : "xy"));
    std::vector<const char *> first;
    for (const std::string &s : texts)
        first.push_back(strTabText(t, keys, s, hashOf(s)));
    EXPECT_EQ(t.used, texts.size());
    EXPECT_GE(t.slots.size(), 2 * t.used);
    for (size_t i = 0; i < texts.size(); i++) {
        EXPECT_EQ(strTabText(t, keys, texts[i], hashOf(texts[i])), first[i]) << texts[i];
        EXPECT_EQ(first[i], texts[i]);
    }
    EXPECT_EQ(t.used, texts.size());
    EXPECT_EQ(strTabFind(t, "name1000", hashOf("name1000")), nullptr);

    int value = 7;
    const std::string v = "valued";
    strTabAdd(t, std::string_view(arenaStore(keys, v), v.size()), hashOf(v), &value);
    EXPECT_EQ(strTabFind(t, v, hashOf(v))->value, &value);

    strTabClear(t);
    EXPECT_EQ(t.used, 0u);
    EXPECT_EQ(strTabFind(t, "name1", hashOf("name1")), nullptr);
}

// Texts of one hash are told apart by their bytes.
TEST(StringTable, CollidingHashes)
{
    StrTable<> t;
    Arena keys{{}, 256};
    const char *a = strTabText(t, keys, "ab", 5);
    const char *b = strTabText(t, keys, "ba", 5);
    const char *c = strTabText(t, keys, "abc", 5);
    EXPECT_NE(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(strTabText(t, keys, "ba", 5), b);
    EXPECT_EQ(strTabFind(t, "cb", 5), nullptr);
}

} // namespace
