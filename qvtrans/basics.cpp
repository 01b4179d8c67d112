#include "basics.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace qvtrans {

char sp_buff[SP_BUFF_SIZE];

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
