#include "basics.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace qvtrans {

char sp_buff[SP_BUFF_SIZE];

FILE *tot_out;
char *out_buffer;
std::size_t out_len, out_cap;

// Output is passed on once this much has gathered.
static const std::size_t OUT_CHUNK = 1 << 16;

void out_flush()
{
    if (out_len != 0 && tot_out != nullptr)
        fwrite_unlocked(out_buffer, 1, out_len, tot_out);
    out_len = 0;
}

void out_grow(std::size_t n)
{
    if (out_len >= OUT_CHUNK)
        out_flush();
    if (out_len + n <= out_cap)
        return;
    std::size_t cap = out_cap ? out_cap : 2 * OUT_CHUNK;
    while (cap < out_len + n)
        cap *= 2;
    char *bigger = static_cast<char *>(std::malloc(cap));
    if (bigger == nullptr) {
        out_flush();
        if (n <= out_cap)
            return;
        fault("Failed to allocate memory");
    }
    if (out_len != 0)
        std::memcpy(bigger, out_buffer, out_len);
    std::free(out_buffer);
    out_buffer = bigger;
    out_cap = cap;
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
