#include "outbuf.h"

#include <cerrno>
#include <cstdlib>

#include "basics.h"

namespace qvtrans {

FILE *tot_out;
bool out_failed;
char *out_next, *out_end;
static char *out_start; // the buffer

// Output is passed on once this much has gathered.
static const std::size_t OUT_CHUNK = 1 << 16;

void out_flush()
{
    std::size_t n = static_cast<std::size_t>(out_next - out_start);
    // Emptied first: the fault below flushes again on its way out.
    out_next = out_start;
    if (n == 0 || tot_out == nullptr)
        return;
    // A buffered stream fails only when it passes the bytes on.
    if (fwrite_unlocked(out_start, 1, n, tot_out) != n || fflush_unlocked(tot_out) != 0) {
        out_failed = true;
        faultf("Cannot write output: %s", std::strerror(errno));
    }
}

void out_grow(std::size_t n)
{
    std::size_t len = static_cast<std::size_t>(out_next - out_start);
    std::size_t cap = static_cast<std::size_t>(out_end - out_start);
    if (len >= OUT_CHUNK) {
        out_flush();
        len = 0;
    }
    if (len + n <= cap && out_start != nullptr)
        return;
    std::size_t bigger_cap = cap ? cap : 2 * OUT_CHUNK;
    while (bigger_cap < len + n)
        bigger_cap *= 2;
    char *bigger = static_cast<char *>(std::malloc(bigger_cap + PAD));
    if (bigger == nullptr) {
        out_flush();
        if (n <= cap)
            return;
        fault("Failed to allocate memory");
    }
    if (len != 0)
        std::memcpy(bigger, out_start, len);
    std::free(out_start);
    out_start = bigger;
    out_next = bigger + len;
    out_end = bigger + bigger_cap;
}

} // namespace qvtrans
