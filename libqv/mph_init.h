// File arrays: registration of their commands, the file format constants and
// the hash that the builder and the reader share, and the list of open arrays.
#ifndef QV_MPH_INIT_H
#define QV_MPH_INIT_H

#include <cstddef>
#include <cstdint>

#include <tcl.h>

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

// One open file array. The handle and its two tables are one allocation.
struct MphHandle {
    MphHandle *next;
    Tcl_Channel file;   // the channel behind the script's file identifier
    int fd;             // its descriptor, read with positioned reads only
    uint32_t dataEnd;   // D, where the offset table begins
    uint32_t count;     // n
    uint32_t *randTab;  // r x L x A numbers
    uint32_t *vertexTab; // m numbers
    // The random table again with the four numbers of a cell side by side,
    // added in one step, where r is 4 and a key's sums fit in 32 bits; else
    // null.
    uint32_t *lanes;
    uint32_t vertices;  // m
    unsigned char trailer[MPH_TRAILER_SIZE];
};

// Open arrays, newest first.
extern MphHandle *mphhList;

int Mph_Init(Tcl_Interp *interp);

#endif
