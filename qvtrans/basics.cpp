#include "basics.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace qvtrans {

char sp_buff[SP_BUFF_SIZE];

FILE *tot_out;
char *out_next, *out_end;
static char *out_start; // the buffer

// Output is passed on once this much has gathered.
static const std::size_t OUT_CHUNK = 1 << 16;

void out_flush()
{
    if (out_next != out_start && tot_out != nullptr)
        fwrite_unlocked(out_start, 1, static_cast<std::size_t>(out_next - out_start), tot_out);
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

static const char stars[] =
    "*****************************************************************";

void fault(const char *message)
{
    out_flush();
    std::fputs("\n\n\n", stderr);
    std::fputs(stars, stderr);
    std::fprintf(stderr, "\n\n              ERROR:     %s\n\n", message);
    std::fputs(stars, stderr);
    std::fputs("\n\n\n", stderr);
    std::exit(1);
}

void faultf(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(sp_buff, sizeof sp_buff, format, ap);
    va_end(ap);
    fault(sp_buff);
}

void *xmalloc(std::size_t size)
{
    void *p = std::malloc(size ? size : 1);
    if (p == nullptr)
        fault("Failed to allocate memory");
    return p;
}

void *xcalloc(std::size_t count, std::size_t size)
{
    if (count == 0)
        return nullptr;
    void *p = std::calloc(count, size ? size : 1);
    if (p == nullptr)
        fault("Failed to allocate memory");
    return p;
}

} // namespace qvtrans
