// The translator's fatal-error exit and its allocation helpers.
#ifndef QVTRANS_BASICS_H
#define QVTRANS_BASICS_H

#include <cstddef>
#include <cstdio>
#include <string>

#include "outbuf.h"

namespace qvtrans {

// Messages that carry a value are formatted here before they go to fault.
constexpr std::size_t SP_BUFF_SIZE = 1500;
extern char sp_buff[SP_BUFF_SIZE];

// What a fault gives the caller of the translator's functions: the message
// of the banner. The program writes the banner and ends with status 1
// (fault_banner); a caller that goes on, as the fuzz target, takes it.
struct Fault {
    std::string message;
};

// Flushes the output written so far (so that it comes before the banner)
// and throws the message as a Fault.
[[noreturn]] void fault(const char *message);

// fault with a message formatted into sp_buff.
[[noreturn]] void faultf(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The banner of a fault, as the program writes it to standard error.
void fault_banner(FILE *to, const std::string &message);

void *xmalloc(std::size_t size);
// A count of 0 gives a null pointer without allocating.
void *xcalloc(std::size_t count, std::size_t size);

// While on, every block the helpers hand out belongs to the database being
// read, and memory_release gives all of them back: a caller that translates
// more than once frees one database before it reads the next. The program
// frees nothing before it exits.
void memory_keep(bool on);
void memory_release();

} // namespace qvtrans

#endif
