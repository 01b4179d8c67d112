// The file-array builder's hash function: every key hashes to its number,
// small arrays keep the vertex count of the ratio, large ones are built at
// all, and keys the format cannot hold are refused.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "filearray/build.h"
#include "filearray/format.h"

namespace {

struct Keys {
    std::vector<std::string> text;
    std::vector<std::string_view> view;
    void add(std::string s) { text.push_back(std::move(s)); }
    const std::vector<std::string_view> &views()
    {
        view.assign(text.begin(), text.end());
        return view;
    }
};

// A prefix and a number, put together by appending: GCC 12 at -O3 warns
// wrongly about the copies of "text" + std::string.
std::string tagged(const char *prefix, unsigned number, const char *suffix = "")
{
    std::string s = prefix;
    s += std::to_string(number);
    s += suffix;
    return s;
}

Keys numbered(size_t n, const std::string &prefix, unsigned step = 1)
{
    Keys k;
    for (size_t i = 0; i < n; i++)
        k.add(prefix + std::to_string(i * step));
    return k;
}

// Key k must hash to k under the tables as the reader uses them.
size_t misplaced(const std::vector<std::string_view> &keys, const MphFunction &f)
{
    size_t wrong = 0;
    for (size_t k = 0; k < keys.size(); k++) {
        const unsigned char *key = reinterpret_cast<const unsigned char *>(keys[k].data());
        if (mphIndex(key, keys[k].size(), f.charMap, f.randTab.data(), f.vertexTab.data(), MPH_HASHES, f.L, f.A,
                     f.m, uint32_t(keys.size())) != k)
            wrong++;
    }
    return wrong;
}

MphFunction built(const std::vector<std::string_view> &keys)
{
    MphFunction f;
    EXPECT_EQ(mphScanKeys(keys, f), nullptr);
    mphBuild(keys, f);
    return f;
}

TEST(FileArrayBuild, SmallArraysHashEveryKeyToItsNumber)
{
    // With few vertices a key's four hashes often meet at one vertex, which
    // must not count its value twice.
    for (size_t n = 2; n <= 12; n++)
        for (unsigned trial = 0; trial < 200; trial++) {
            Keys keys = numbered(n, tagged("k", trial, "_"));
            MphFunction f = built(keys.views());
            ASSERT_EQ(misplaced(keys.view, f), 0u) << "n " << n << " trial " << trial;
            for (uint32_t g : f.vertexTab)
                ASSERT_LE(g, n);
        }
}

TEST(FileArrayBuild, VertexCountAndWidthFollowTheRatio)
{
    struct Case {
        size_t n;
        uint32_t m;
        unsigned W;
    } cases[] = {{2, 3, 1}, {3, 4, 1}, {198, 255, 1}, {199, 257, 2}};
    for (const Case &c : cases) {
        EXPECT_EQ(mphVertices(uint32_t(c.n)), c.m);
        for (unsigned trial = 0; trial < 20; trial++) {
            Keys keys = numbered(c.n, tagged("t", trial), 3);
            MphFunction f = built(keys.views());
            EXPECT_EQ(f.m, c.m) << "n " << c.n << " after " << f.draws << " draws";
            EXPECT_EQ(f.W, c.W) << "n " << c.n;
        }
    }
    EXPECT_EQ(mphWidth(256), 1u);
    EXPECT_EQ(mphWidth(65536), 2u);
    EXPECT_EQ(mphWidth(65537), 4u);
}

TEST(FileArrayBuild, LargeArraysAreBuiltByGrowingTheVertices)
{
    // Draws at the ratio almost never peel here; a deep peel must not use
    // the call stack either.
    Keys keys = numbered(300000, "key_");
    MphFunction f = built(keys.views());
    EXPECT_GE(f.m, mphVertices(300000));
    if (f.m > mphVertices(300000)) {
        EXPECT_GE(f.draws, 50u);
    }
    EXPECT_EQ(f.W, 4u);
    EXPECT_EQ(misplaced(keys.view, f), 0u);
}

TEST(FileArrayBuild, TablesDoNotDependOnThreadsOrOnTheBuild)
{
    // Sizes where draws at the ratio peel only now and then, and one where
    // none does and the vertices grow; each built twice on one thread and
    // on several must give the same tables.
    for (size_t n : {300u, 5000u, 40000u}) {
        Keys keys = numbered(n, "same_", 13);
        MphFunction one;
        ASSERT_EQ(mphScanKeys(keys.views(), one), nullptr);
        MphFunction again = one, many = one;
        mphBuild(keys.view, one, 1);
        mphBuild(keys.view, again, 1);
        mphBuild(keys.view, many, 5);
        for (const MphFunction *f : {&again, &many}) {
            EXPECT_EQ(f->draws, one.draws) << "n " << n;
            EXPECT_EQ(f->m, one.m) << "n " << n;
            EXPECT_EQ(f->randTab, one.randTab) << "n " << n;
            EXPECT_EQ(f->vertexTab, one.vertexTab) << "n " << n;
        }
        EXPECT_EQ(misplaced(keys.view, many), 0u) << "n " << n;
    }
}

TEST(FileArrayBuild, ScanNumbersTheBytesInOrder)
{
    Keys keys;
    for (const char *s : {"ca", "b", "cab", "z"})
        keys.add(s);
    MphFunction f;
    ASSERT_EQ(mphScanKeys(keys.views(), f), nullptr);
    EXPECT_EQ(f.L, 3u);
    EXPECT_EQ(f.A, 4u);
    EXPECT_EQ(f.charMap['a'], 0);
    EXPECT_EQ(f.charMap['b'], 1);
    EXPECT_EQ(f.charMap['c'], 2);
    EXPECT_EQ(f.charMap['z'], 3);
    EXPECT_EQ(f.charMap['d'], 0);
}

TEST(FileArrayBuild, KeysOutsideTheFormatAreRefused)
{
    std::string wide(255, 'a');
    struct Case {
        std::vector<std::string> keys;
        const char *refusal;
    } cases[] = {
        {{}, ": array has fewer than two elements"},
        {{"only"}, ": array has fewer than two elements"},
        {{"a", ""}, ": array contains null key"},
        {{""}, ": array contains null key"},
        {{"a", std::string(256, 'b')}, ": key longer than 255 bytes"},
        {{"a", wide}, nullptr},
    };
    for (const Case &c : cases) {
        Keys keys;
        for (const std::string &s : c.keys)
            keys.add(s);
        MphFunction f;
        const char *got = mphScanKeys(keys.views(), f);
        if (c.refusal == nullptr)
            EXPECT_EQ(got, nullptr);
        else
            EXPECT_STREQ(got, c.refusal);
    }
    // 4 x 255 x 64 fits in 65535; one more distinct byte does not.
    for (unsigned alphabet : {64u, 65u}) {
        Keys keys;
        keys.add(wide);
        for (unsigned c = 1; c < alphabet; c++)
            keys.add(std::string(1, char('a' + c)));
        MphFunction f;
        const char *got = mphScanKeys(keys.views(), f);
        if (alphabet == 64)
            EXPECT_EQ(got, nullptr);
        else
            EXPECT_STREQ(got, ": keys outside the format: 4 x longest key x distinct bytes above 65535");
    }
}

} // namespace
