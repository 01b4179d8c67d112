// The file arrays' speed machinery against its plain paths: the four sums in
// one step answer what mphIndex answers, lanes that could overflow are
// refused, and the thread helpers run every share, on threads or not.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "filearray/build.h"
#include "filearray/fast.h"
#include "filearray/format.h"

namespace {

TEST(FileArrayFast, LanesAnswerWhatThePlainSumsAnswer)
{
    // Keys of every length up to L, over a built function, and keys that
    // are not there, whose answers must agree as well.
    for (size_t n : {2u, 50u, 3000u}) {
        std::vector<std::string> text;
        for (size_t i = 0; i < n; i++)
            text.push_back("k" + std::string(i % 7, char('a' + i % 5)) + std::to_string(i));
        std::vector<std::string_view> keys(text.begin(), text.end());
        MphFunction f;
        ASSERT_EQ(mphScanKeys(keys, f), nullptr);
        mphBuild(keys, f, 1);
        size_t LA = size_t(f.L) * f.A;
        std::vector<uint32_t> room(4 * LA + 4);
        uint32_t *lanes = reinterpret_cast<uint32_t *>((reinterpret_cast<uintptr_t>(room.data()) + 15) & ~uintptr_t(15));
        ASSERT_TRUE(mphLanes(lanes, f.randTab.data(), LA, f.L, f.m));
        std::vector<std::string> probes = text;
        for (const char *other : {"zz", "k", "kab9", "x"})
            probes.push_back(other);
        for (const std::string &k : probes) {
            if (k.size() > f.L)
                continue;
            const unsigned char *key = reinterpret_cast<const unsigned char *>(k.data());
            uint32_t plain = mphIndex(key, k.size(), f.charMap, f.randTab.data(), f.vertexTab.data(), MPH_HASHES,
                                      f.L, f.A, f.m, uint32_t(n));
            ASSERT_EQ(mphLanesIndex(key, k.size(), f.charMap, lanes, f.vertexTab.data(), f.A, f.m, uint32_t(n)),
                      plain)
                << k;
        }
    }
}

TEST(FileArrayFast, LanesAreRefusedWhereTheirSumsCouldOverflow)
{
    // A number not below m (a damaged file), and sums of L numbers that
    // leave 32 bits: the reader must take the plain sums.
    std::vector<uint32_t> table = {0, 1, 2, 3, 0, 1, 2, 3};
    alignas(16) uint32_t lanes[8];
    EXPECT_TRUE(mphLanes(lanes, table.data(), 2, 1, 4));
    EXPECT_EQ(lanes[1], 2u); // cell 0, hash function 1
    EXPECT_FALSE(mphLanes(lanes, table.data(), 2, 1, 3));
    EXPECT_FALSE(mphLanes(lanes, table.data(), 2, 2, 0x80000002u));
}

TEST(FileArrayFast, ThreadHelpersRunEveryShareOnce)
{
    for (unsigned count : {1u, 2u, 7u}) {
        std::vector<std::atomic<int>> runs(count);
        runThreads(count, [&](unsigned i) { runs[i]++; });
        for (unsigned i = 0; i < count; i++)
            EXPECT_EQ(runs[i].load(), 1) << count;
    }
    for (bool own : {false, true}) {
        int done = 0;
        {
            Beside beside(own, [&] { done++; });
            beside.join();
            EXPECT_EQ(done, 1) << own;
        }
        EXPECT_EQ(done, 1) << own;
    }
}

} // namespace
