// The translator's fatal-error exit and its allocation helpers.
#ifndef QVTRANS_BASICS_H
#define QVTRANS_BASICS_H

#include <cstddef>
#include <cstdio>

#include "outbuf.h"

namespace qvtrans {

// Messages that carry a value are formatted here before they go to fault.
constexpr std::size_t SP_BUFF_SIZE = 1500;
extern char sp_buff[SP_BUFF_SIZE];

// Writes the banner with the message to standard error and exits with status 1.
[[noreturn]] void fault(const char *message);

// fault with a message formatted into sp_buff.
[[noreturn]] void faultf(const char *format, ...) __attribute__((format(printf, 1, 2)));

void *xmalloc(std::size_t size);
// A count of 0 gives a null pointer without allocating.
void *xcalloc(std::size_t count, std::size_t size);

} // namespace qvtrans

#endif
