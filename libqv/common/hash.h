// The string hash of every table keyed by text: eight bytes at a time, the
// last ones read whole, and a full final mix, since tables take the low
// bits as the index.
#ifndef QV_COMMON_HASH_H
#define QV_COMMON_HASH_H

#include <cstddef>
#include <cstdint>
#include <cstring>

inline uint64_t qv_hashText(const char *s, size_t total)
{
    const char *p = s;
    size_t n = total;
    uint64_t h = 0x9E3779B97F4A7C15ull ^ total;
    while (n > 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
        p += 8;
        n -= 8;
    }
    // The last bytes are read whole from the text itself: assembling them
    // byte by byte stalls the load that follows.
    uint64_t w = 0;
    if (total >= 8) {
        std::memcpy(&w, s + total - 8, 8);
    } else if (n >= 4) {
        uint32_t a, b;
        std::memcpy(&a, p, 4);
        std::memcpy(&b, p + n - 4, 4);
        w = a | (uint64_t)b << 32;
    } else if (n > 0) {
        w = (uint64_t)(unsigned char)p[0] | (uint64_t)(unsigned char)p[n / 2] << 8 |
            (uint64_t)(unsigned char)p[n - 1] << 16;
    }
    // A product carries differences only upwards: the mix brings them down.
    h ^= w;
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

#endif
