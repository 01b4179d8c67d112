// The translator's exit and allocation helpers for running it in-process
// over many inputs: a fatal error throws in place of ending the process, and
// the memory of one database is given back before the next is read. The
// output buffer is the program's own.
#include "qvtrans_basics.h"

#include "basics.h"

#include <cstdarg>
#include <cstdlib>
#include <vector>

namespace qvtrans {

char sp_buff[SP_BUFF_SIZE];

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
