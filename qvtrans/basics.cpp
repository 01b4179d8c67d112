#include "basics.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace qvtrans {

char sp_buff[SP_BUFF_SIZE];

static const char stars[] =
    "*****************************************************************";

void fault(const char *message)
{
    out_flush();
    throw Fault{message};
}

void faultf(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(sp_buff, sizeof sp_buff, format, ap);
    va_end(ap);
    fault(sp_buff);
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

static std::vector<void *> kept;
static bool keeping = false;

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

void memory_keep(bool on)
{
    keeping = on;
}

void memory_release()
{
    for (void *p : kept)
        std::free(p);
    kept.clear();
    kept.shrink_to_fit();
}

} // namespace qvtrans
