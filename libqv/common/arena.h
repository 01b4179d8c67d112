// An arena: memory carved out of large blocks one after another and
// released all at once, for the many small texts and records that a
// database keeps until its reset. Running out of memory throws
// std::bad_alloc, leaving the arena as it was.
#ifndef QV_COMMON_ARENA_H
#define QV_COMMON_ARENA_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

struct ArenaFree {
    void operator()(void *p) const { std::free(p); }
};
typedef std::unique_ptr<char, ArenaFree> ArenaBlock;

// size bytes of new memory, or std::bad_alloc.
inline ArenaBlock arenaBlock(size_t size)
{
    void *p = std::malloc(size);
    if (p == nullptr)
        throw std::bad_alloc();
    return ArenaBlock(static_cast<char *>(p));
}

struct Arena {
    std::vector<ArenaBlock> blocks;
    size_t blockSize; // of each block; a larger piece gets a block of its own size
    char *free = nullptr;
    size_t left = 0;
};

// need bytes aligned to align (a power of two).
inline char *arenaAlloc(Arena &a, size_t need, size_t align)
{
    size_t skip = (align - (uintptr_t)a.free % align) % align;
    if (need + skip > a.left) {
        size_t size = need > a.blockSize ? need : a.blockSize;
        a.blocks.reserve(a.blocks.size() + 1); // no block may be lost to a failed push
        a.blocks.push_back(arenaBlock(size));
        a.free = a.blocks.back().get();
        a.left = size;
        skip = 0;
    }
    char *p = a.free + skip;
    a.free += skip + need;
    a.left -= skip + need;
    return p;
}

// A terminated copy of s.
inline const char *arenaStore(Arena &a, std::string_view s)
{
    char *p = arenaAlloc(a, s.size() + 1, 1);
    if (!s.empty()) // an empty view may have no bytes at all
        std::memcpy(p, s.data(), s.size());
    p[s.size()] = '\0';
    return p;
}

inline void arenaClear(Arena &a)
{
    std::vector<ArenaBlock>().swap(a.blocks);
    a.free = nullptr;
    a.left = 0;
}

#endif
