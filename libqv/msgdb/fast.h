// The message database reader's speed machinery, in one place: huge pages
// for the large tables it probes at random, the separator scan sixteen bytes
// at a time, and prefetching of the table slots a record will need. Each
// stays because bench/msgdb.sh shows it worth at least a tenth of a load;
// each has a plain path: malloc, the scan a byte at a time, no hint, which
// QV_PLAIN=1 selects for all of them.
#ifndef QV_MSGDB_FAST_H
#define QV_MSGDB_FAST_H

#include "common/plain.h"
#include "common/record.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include <sys/mman.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Asks for the memory at p ahead of its use; a hint, which changes no result.
inline void prefetch(const void *p)
{
    if (!qv_plain())
        __builtin_prefetch(p);
}

// The large tables are probed at random: in huge pages, where the system
// has them, a probe costs no walk of the page tables. Tables below a huge
// page come from malloc.
template <typename T> struct HugePageAllocator {
    typedef T value_type;
    static constexpr size_t huge = size_t(2) << 20;
    HugePageAllocator() = default;
    template <typename U> HugePageAllocator(const HugePageAllocator<U> &) {}
    T *allocate(size_t n)
    {
        size_t bytes = n * sizeof(T);
        void *p = nullptr;
        if (bytes >= huge && !qv_plain()) {
            if (posix_memalign(&p, huge, bytes) != 0)
                throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
            madvise(p, bytes, MADV_HUGEPAGE);
#endif
        } else if ((p = std::malloc(bytes)) == nullptr) {
            throw std::bad_alloc();
        }
        return static_cast<T *>(p);
    }
    void deallocate(T *p, size_t) { std::free(p); }
    bool operator==(const HugePageAllocator &) const { return true; }
};
template <typename T> using SlotVector = std::vector<T, HugePageAllocator<T>>;

// The separators ('\001') among the SEP_BLOCK bytes at p, one bit each,
// lowest first, leaving out those at end or after it. All SEP_BLOCK bytes
// must be readable.
constexpr size_t SEP_BLOCK = 64;

inline uint64_t sepBitsPlain(const char *p, const char *end)
{
    uint64_t bits = 0;
    for (size_t i = 0; i < SEP_BLOCK; i++)
        if (p[i] == REC_SEP)
            bits |= (uint64_t)1 << i;
    size_t left = (size_t)(end - p);
    return left < SEP_BLOCK ? bits & (((uint64_t)1 << left) - 1) : bits;
}

#if defined(__SSE2__)
inline uint64_t sepBitsSse2(const char *p, const char *end)
{
    const __m128i sep = _mm_set1_epi8(REC_SEP);
    uint64_t bits = 0;
    for (int i = 0; i < 4; i++) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * i));
        bits |= (uint64_t)(unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(v, sep)) << (16 * i);
    }
    size_t left = (size_t)(end - p);
    return left < SEP_BLOCK ? bits & (((uint64_t)1 << left) - 1) : bits;
}
#endif

// plain: the caller's reading of qv_plain(), taken once per line.
inline uint64_t sepBits(const char *p, const char *end, bool plain = qv_plain())
{
#if defined(__SSE2__)
    return plain ? sepBitsPlain(p, end) : sepBitsSse2(p, end);
#else
    (void)plain;
    return sepBitsPlain(p, end);
#endif
}

#endif
