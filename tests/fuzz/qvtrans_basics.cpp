// The translator's exit and allocation helpers for running it in-process
// over many inputs: a fatal error throws in place of ending the process, and
// the memory of one database is given back before the next is read. The
// output goes through the same buffering as in the program.
#include "qvtrans_basics.h"

#include "basics.h"

#include <cstdarg>
#include <cstdlib>
#include <vector>

namespace qvtrans {

char sp_buff[SP_BUFF_SIZE];
FILE *tot_out;
char *out_next, *out_end;
static char *out_start;
static const std::size_t OUT_CHUNK = 1 << 16;

void out_flush()
{
    if (out_next != out_start && tot_out != nullptr)
        std::fwrite(out_start, 1, static_cast<std::size_t>(out_next - out_start), tot_out);
    out_next = out_start;
}

void out_grow(std::size_t n)
{
    std::size_t len = static_cast<std::size_t>(out_next - out_start);
    std::size_t cap = static_cast<std::size_t>(out_end - out_start);
    if (len >= OUT_CHUNK) {
        out_flush();
        len = 0;
    }
    if (len + n <= cap)
        return;
    std::size_t bigger_cap = cap ? cap : 2 * OUT_CHUNK;
    while (bigger_cap < len + n)
        bigger_cap *= 2;
    char *bigger = static_cast<char *>(std::malloc(bigger_cap));
    if (bigger == nullptr)
        std::abort();
    if (len != 0)
        std::memcpy(bigger, out_start, len);
    std::free(out_start);
    out_start = bigger;
    out_next = bigger + len;
    out_end = bigger + bigger_cap;
}

void fault(const char *message)
{
    out_flush();
    throw fz::qvtrans_fault{message};
}

void faultf(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(sp_buff, sizeof sp_buff, format, ap);
    va_end(ap);
    fault(sp_buff);
}

static std::vector<void *> &kept = *new std::vector<void *>;
static bool keeping;

static void *kept_block(void *p)
{
    if (p == nullptr)
        fault("Failed to allocate memory");
    if (keeping)
        kept.push_back(p);
    return p;
}

void *xmalloc(std::size_t size)
{
    return kept_block(std::malloc(size ? size : 1));
}

void *xcalloc(std::size_t count, std::size_t size)
{
    if (count == 0)
        return nullptr;
    return kept_block(std::calloc(count, size ? size : 1));
}

} // namespace qvtrans

namespace fz {

void qvtrans_keep(bool on)
{
    qvtrans::keeping = on;
}

void qvtrans_release()
{
    for (void *p : qvtrans::kept)
        std::free(p);
    qvtrans::kept.clear();
}

} // namespace fz
