#include "qvcc/variant.h"

#include <cstdlib>
#include <cstring>

static const char fixedOrder[] = "\\][}{^~!#|$@`";

VariantRecord *getsyntx(VariantRecord &record)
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

void qv_setinvariant(VariantTables &tables)
{
    for (int i = 0; i < 256; ++i) {
        tables.qv_invariant[i] = (unsigned char)i;
        tables.qv_unvariant[i] = (unsigned char)i;
    }
    VariantRecord record;
    VariantRecord *r = getsyntx(record);
    if (r == nullptr)
        return;
    const unsigned char *local = r->chars;
    for (int k = 0; k < 13; ++k)
        tables.qv_invariant[local[k]] = (unsigned char)fixedOrder[k];
    for (int k = 0; k < 13; ++k)
        tables.qv_unvariant[(unsigned char)fixedOrder[k]] = local[k];
}

const VariantTables &qv_invariantinit()
{
    static const VariantTables tables = [] {
        VariantTables t;
        qv_setinvariant(t);
        return t;
    }();
    return tables;
}
