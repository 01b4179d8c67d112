// The file-array format: its constants and the hash that the builder and
// the reader share.
#ifndef QV_FILEARRAY_FORMAT_H
#define QV_FILEARRAY_FORMAT_H

#include <cstddef>
#include <cstdint>

// The file ends with m (4 bytes) and the trailer.
constexpr unsigned MPH_TRAILER_SIZE = 268;
// Offsets within the trailer.
constexpr unsigned MPH_CHARMAP = 0;
constexpr unsigned MPH_R = 256;
constexpr unsigned MPH_L = 257;
constexpr unsigned MPH_A = 258;
constexpr unsigned MPH_W = 259;
constexpr unsigned MPH_LAYOUT = 260;
constexpr unsigned MPH_MAGIC = 261;
constexpr unsigned char MPH_LAYOUT_NUMBER = 4;
constexpr char MPH_MAGIC_TEXT[] = "CHMWmph"; // 7 bytes in the file, no terminator
constexpr unsigned MPH_MAGIC_SIZE = 7;

// The element number of a key of len bytes (len at most L): the sum of the
// key's vertex values modulo n, vertex j being the sum of its random-table
// numbers modulo m. The map must send every byte below A.
uint32_t mphIndex(const unsigned char *key, size_t len, const unsigned char *charMap,
                  const uint32_t *randTab, const uint32_t *vertexTab, unsigned r, unsigned L,
                  unsigned A, uint32_t m, uint32_t n);

#endif
