// DArray: linear growth, byte copies, and the failure results.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "common/darray.h"

// Under AddressSanitizer an impossible allocation must answer null, as the
// C library does, rather than end the test.
extern "C" const char *__asan_default_options()
{
    return "allocator_may_return_null=1";
}

namespace {

struct Elem {
    int a;
    double b;
};

TEST(DArray, InitSetsTheFieldsAndAnEmptyBlock)
{
    DArray da;
    ASSERT_EQ(DArrayInit(&da, sizeof(Elem), 16, 64), 1);
    EXPECT_EQ(da.elementSize, (int)sizeof(Elem));
    EXPECT_EQ(da.growBy, 16);
    EXPECT_EQ(da.capacity, 64);
    EXPECT_EQ(da.count, 0);
    ASSERT_NE(da.data, nullptr);
    EXPECT_EQ(da.next, da.data);
    DArrayFree(&da);
}

TEST(DArray, GrowsByExactlyGrowByWhenFull)
{
    const struct {
        int growBy, initial;
        std::vector<int> capacities; // after each of the appends
    } cases[] = {
        {1, 1, {1, 2, 3, 4, 5}},
        {4, 4, {4, 4, 4, 4, 8, 8, 8, 8, 12}},
        {16, 2, {2, 2, 18, 18}},
    };
    for (const auto &c : cases) {
        DArray *da = DArrayCreate(sizeof(int), c.growBy, c.initial);
        ASSERT_NE(da, nullptr);
        for (size_t i = 0; i < c.capacities.size(); i++) {
            int v = (int)i * 7;
            EXPECT_EQ(DArrayAddElement(da, &v), (int)i + 1);
            EXPECT_EQ(da->capacity, c.capacities[i]) << "grow-by " << c.growBy << " append " << i;
        }
        DArrayDestroy(da);
    }
}

TEST(DArray, ElementsSurviveGrowthAndNextFollowsTheBlock)
{
    DArray *da = DArrayCreate(sizeof(Elem), 3, 1);
    ASSERT_NE(da, nullptr);
    for (int i = 0; i < 100; i++) {
        Elem e{i, i * 0.5};
        ASSERT_EQ(DArrayAddElement(da, &e), i + 1);
        ASSERT_EQ(da->next, da->data + (size_t)da->count * sizeof(Elem));
    }
    for (int i = 0; i < 100; i++) {
        EXPECT_EQ(DArrayAt<Elem>(da, i)->a, i);
        EXPECT_EQ(DArrayAt<Elem>(da, i)->b, i * 0.5);
    }
    DArrayDestroy(da);
}

TEST(DArray, NullSourceReservesTheSlotUnwritten)
{
    DArray *da = DArrayCreate(sizeof(int), 4, 4);
    ASSERT_NE(da, nullptr);
    std::memset(da->data, 0x5a, 4 * sizeof(int));
    EXPECT_EQ(DArrayAddElement(da, nullptr), 1);
    EXPECT_EQ(da->count, 1);
    int expect;
    std::memset(&expect, 0x5a, sizeof expect);
    EXPECT_EQ(*DArrayAt<int>(da, 0), expect);
    DArrayDestroy(da);
}

TEST(DArray, ReleasedArrayNeitherGrowsNorTakesElements)
{
    DArray da;
    ASSERT_EQ(DArrayInit(&da, sizeof(int), 2, 2), 1);
    int v = 1;
    DArrayAddElement(&da, &v);
    DArrayFree(&da);
    EXPECT_EQ(da.data, nullptr);
    EXPECT_EQ(da.next, nullptr);
    EXPECT_EQ(da.count, 0);
    EXPECT_EQ(da.capacity, 2);
    EXPECT_EQ(da.elementSize, (int)sizeof(int));
    EXPECT_EQ(DArrayResize(&da), 0);
    EXPECT_EQ(DArrayAddElement(&da, &v), -1);
    // initialised anew it works again
    ASSERT_EQ(DArrayInit(&da, sizeof(int), 2, 1), 1);
    EXPECT_EQ(DArrayAddElement(&da, &v), 1);
    DArrayFree(&da);
}

TEST(DArray, FailedGrowthLeavesTheArrayUntouched)
{
    // A grow-by of 0 cannot make room: the append fails instead of writing
    // past the block.
    DArray *da = DArrayCreate(sizeof(int), 0, 1);
    ASSERT_NE(da, nullptr);
    int v = 42, w = 7;
    ASSERT_EQ(DArrayAddElement(da, &v), 1);
    char *data = da->data;
    EXPECT_EQ(DArrayAddElement(da, &w), -1);
    EXPECT_EQ(da->count, 1);
    EXPECT_EQ(da->capacity, 1);
    EXPECT_EQ(da->data, data);
    EXPECT_EQ(*DArrayAt<int>(da, 0), 42);
    DArrayDestroy(da);
}

TEST(DArray, AllocationFailuresAreReturnedAsValues)
{
    DArray da{};
    // More than any allocator grants.
    EXPECT_EQ(DArrayInit(&da, 1 << 30, 1, 1 << 30), 0);
    EXPECT_EQ(da.data, nullptr);
    EXPECT_EQ(DArrayCreate(1 << 30, 1, 1 << 30), nullptr);
    DArrayDestroy(nullptr);
}

} // namespace
