#include "apidb/lnums.h"

#include <cstdint>
#include <cstdlib>
#include <new>

static size_t slotOf(long number, size_t mask)
{
    uint64_t h = (uint64_t)number * 0x9e3779b97f4a7c15ULL;
    return (size_t)(h >> 32) & mask;
}

static LocalNum *probe(std::vector<LocalNum> &slots, long number)
{
    size_t mask = slots.size() - 1;
    size_t i = slotOf(number, mask);
    while (slots[i].used && slots[i].number != number)
        i = (i + 1) & mask;
    return &slots[i];
}

LocalNum *localNumEntry(LocalNums *nums, long number, int *isNew)
{
    if (2 * (nums->count + 1) > nums->slots.size()) {
        std::vector<LocalNum> bigger;
        try {
            bigger.assign(nums->slots.empty() ? 256 : 2 * nums->slots.size(), LocalNum{0, nullptr, false});
        } catch (const std::bad_alloc &) {
            return nullptr;
        }
        for (const LocalNum &n : nums->slots)
            if (n.used)
                *probe(bigger, n.number) = n;
        nums->slots.swap(bigger);
    }
    LocalNum *e = probe(nums->slots, number);
    *isNew = !e->used;
    if (!e->used) {
        *e = LocalNum{number, nullptr, true};
        nums->count++;
    }
    return e;
}

LocalNum *localNumFind(LocalNums *nums, long number)
{
    if (nums->slots.empty())
        return nullptr;
    LocalNum *e = probe(nums->slots, number);
    return e->used ? e : nullptr;
}

void localNumsClear(LocalNums *nums)
{
    if (nums->count != 0)
        for (LocalNum &n : nums->slots)
            std::free(n.binding);
    // A file of many locals leaves a large table; the next file starts small.
    if (nums->slots.size() > 4096)
        std::vector<LocalNum>().swap(nums->slots);
    else
        for (LocalNum &n : nums->slots)
            n = LocalNum{0, nullptr, false};
    nums->count = 0;
}
