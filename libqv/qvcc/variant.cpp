#include "qvcc/variant.h"

#include <cstdlib>
#include <cstring>

unsigned char qv_invariant[256];
unsigned char qv_unvariant[256];

static const char fixedOrder[] = "\\][}{^~!#|$@`";
static int first = 1;
static VariantRecord record;

VariantRecord *getsyntx()
{
    const char *v = std::getenv("VARIANTS");
    if (v == nullptr || *v == '\0')
        v = fixedOrder;
    else if (std::strlen(v) != 13)
        return nullptr;
    record.codeset = nullptr;
    std::memcpy(record.chars, v, 13);
    return &record;
}

void qv_setinvariant()
{
    for (int i = 0; i < 256; ++i) {
        qv_invariant[i] = (unsigned char)i;
        qv_unvariant[i] = (unsigned char)i;
    }
    VariantRecord *r = getsyntx();
    if (r == nullptr)
        return;
    const unsigned char *local = r->chars;
    for (int k = 0; k < 13; ++k)
        qv_invariant[local[k]] = (unsigned char)fixedOrder[k];
    for (int k = 0; k < 13; ++k)
        qv_unvariant[(unsigned char)fixedOrder[k]] = local[k];
}

void qv_invariantinit()
{
    if (first) {
        first = 0;
        qv_setinvariant();
    }
}
