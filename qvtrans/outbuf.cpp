#include "outbuf.h"

#include <cerrno>
#include <cstdlib>

#include "basics.h"

namespace qvtrans {

// Output is passed on once this much has gathered.
static const std::size_t OUT_CHUNK = 1 << 16;

OutBuf::~OutBuf()
{
    std::free(start);
}

void out_flush(OutBuf &o)
{
    std::size_t n = static_cast<std::size_t>(o.next - o.start);
    // Emptied first: the end of a translation after a fault flushes again.
    o.next = o.start;
    if (n == 0 || o.to == nullptr)
        return;
    // A buffered stream fails only when it passes the bytes on.
    if (fwrite_unlocked(o.start, 1, n, o.to) != n || fflush_unlocked(o.to) != 0) {
        o.failed = true;
        faultf("Cannot write output: %s", std::strerror(errno));
    }
}

void out_grow(OutBuf &o, std::size_t n)
{
    std::size_t len = static_cast<std::size_t>(o.next - o.start);
    std::size_t cap = static_cast<std::size_t>(o.end - o.start);
    if (len >= OUT_CHUNK) {
        out_flush(o);
        len = 0;
    }
    if (len + n <= cap && o.start != nullptr)
        return;
    std::size_t bigger_cap = cap ? cap : 2 * OUT_CHUNK;
    while (bigger_cap < len + n)
        bigger_cap *= 2;
    char *bigger = static_cast<char *>(std::malloc(bigger_cap + PAD));
    if (bigger == nullptr) {
        out_flush(o);
        if (n <= cap)
            return;
        fault("Failed to allocate memory");
    }
    if (len != 0)
        std::memcpy(bigger, o.start, len);
    std::free(o.start);
    o.start = bigger;
    o.next = bigger + len;
    o.end = bigger + bigger_cap;
}

} // namespace qvtrans
