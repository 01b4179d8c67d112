// The message reader's speed machinery against its plain paths: the
// separator scan sixteen bytes at a time finds what the scan a byte at a
// time finds, and the huge-page tables hold what is put in them.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "msgdb/fast.h"

namespace {

TEST(MsgdbFast, SeparatorScansAgreeAtEveryEnd)
{
    // Blocks dense and sparse in separators, with bytes on either side of
    // 1 and high bytes, which signed comparisons would get wrong; every end
    // from the block's start to past it.
    std::mt19937 random(7);
    const char bytes[] = {'\001', '\000', '\002', 'a', '\377', '\201'};
    for (int trial = 0; trial < 2000; trial++) {
        std::vector<char> block(SEP_BLOCK);
        unsigned density = trial % 4;
        for (char &c : block)
            c = random() % 8 < density ? '\001' : bytes[1 + random() % 5];
        for (size_t end = 0; end <= SEP_BLOCK + 3; end++) {
            uint64_t plain = sepBitsPlain(block.data(), block.data() + end);
            EXPECT_EQ(sepBits(block.data(), block.data() + end), plain) << trial << " end " << end;
#if defined(__SSE2__)
            ASSERT_EQ(sepBitsSse2(block.data(), block.data() + end), plain) << trial << " end " << end;
#endif
        }
    }
    std::vector<char> all(SEP_BLOCK, '\001');
    EXPECT_EQ(sepBitsPlain(all.data(), all.data() + SEP_BLOCK), UINT64_MAX);
    EXPECT_EQ(sepBitsPlain(all.data(), all.data() + 3), 7u);
}

TEST(MsgdbFast, TablesSmallAndHugeHoldTheirSlots)
{
    // One table below a huge page and one over it, which is aligned to one.
    for (size_t n : {size_t(1000), (size_t(3) << 20) / sizeof(uint64_t)}) {
        SlotVector<uint64_t> slots(n);
        for (size_t i = 0; i < n; i++)
            slots[i] = i * 3;
        size_t wrong = 0;
        for (size_t i = 0; i < n; i++)
            wrong += slots[i] != i * 3;
        EXPECT_EQ(wrong, 0u) << n;
        if (n * sizeof(uint64_t) >= HugePageAllocator<uint64_t>::huge) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(slots.data()) % HugePageAllocator<uint64_t>::huge, 0u);
        }
    }
}

} // namespace
