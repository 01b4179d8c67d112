// The translator's faults and its allocation helpers.
#ifndef QVTRANS_BASICS_H
#define QVTRANS_BASICS_H

#include <cstddef>
#include <cstdio>
#include <string>

namespace qvtrans {

// A message that carries a value is cut to this many bytes.
constexpr std::size_t SP_BUFF_SIZE = 1500;

// What a fault gives the caller of the translator's functions: the message
// of the banner. The program writes the banner and ends with status 1
// (fault_banner); the checker writes the banner among its records; a caller
// that goes on, as the fuzz target, takes it.
struct Fault {
    std::string message;
};

// Throws the message as a Fault; the translation it ends writes out what
// it wrote before (so that it comes before the banner).
[[noreturn]] void fault(const char *message);

// fault with a formatted message.
[[noreturn]] void faultf(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The banner of a fault, as the program writes it to standard error.
void fault_banner(FILE *to, const std::string &message);

void *xmalloc(std::size_t size);
// A count of 0 gives a null pointer without allocating.
void *xcalloc(std::size_t count, std::size_t size);

} // namespace qvtrans

#endif
