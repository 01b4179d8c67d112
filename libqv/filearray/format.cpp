#include "filearray/format.h"


uint32_t mphIndex(const unsigned char *key, size_t len, const unsigned char *charMap,
                  const uint32_t *randTab, const uint32_t *vertexTab, unsigned r, unsigned L,
                  unsigned A, uint32_t m, uint32_t n)
{
    // Sums taken whole and reduced once give what reducing after each
    // addition gives; 64 bits hold 255 numbers of 32 bits, and r of them.
    size_t LA = size_t(L) * A;
    uint64_t index = 0;
    for (unsigned j = 0; j < r; j++) {
        const uint32_t *t = randTab + j * LA;
        uint64_t h = 0;
        for (size_t i = 0; i < len; i++)
            h += t[i * A + charMap[key[i]]];
        // Division in 32 bits where the numbers allow: it is the cost here.
        index += vertexTab[h <= UINT32_MAX ? uint32_t(h) % m : h % m];
    }
    return index <= UINT32_MAX ? uint32_t(index) % n : uint32_t(index % n);
}
