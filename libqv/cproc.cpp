#include "cproc.h"

#include <cstdio>

// Placeholder until the scanner lands: only the LineCounts record.
int cscan(const char *fname, const char *)
{
    std::fprintf(stderr, "@%s\001LineCounts\001%d %d %d %d\n", fname, 0, 0, 0, 0);
    return 0;
}
