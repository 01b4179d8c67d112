#include "basics.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace qvtrans {

static const char stars[] =
    "*****************************************************************";

void fault(const char *message)
{
    throw Fault{message};
}

void faultf(const char *format, ...)
{
    char message[SP_BUFF_SIZE];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(message, sizeof message, format, ap);
    va_end(ap);
    fault(message);
}

void fault_banner(FILE *to, const std::string &message)
{
    std::fputs("\n\n\n", to);
    std::fputs(stars, to);
    std::fprintf(to, "\n\n              ERROR:     %s\n\n", message.c_str());
    std::fputs(stars, to);
    std::fputs("\n\n\n", to);
    std::fflush(to);
}

static void *given(void *p)
{
    if (p == nullptr)
        fault("Failed to allocate memory");
    return p;
}

void *xmalloc(std::size_t size)
{
    return given(std::malloc(size ? size : 1));
}

void *xcalloc(std::size_t count, std::size_t size)
{
    if (count == 0)
        return nullptr;
    return given(std::calloc(count, size ? size : 1));
}

} // namespace qvtrans
