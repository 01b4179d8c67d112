#include <stdlib.h>
#include "config.h"

typedef union { int i; char c[4]; } probe;   /* byte order probe */

int log_level(void)
{
    const char *v = getenv("PORTDEMO_LOG");
    probe p;
    p.i = 1;
    return MAX(v ? atoi(v) : 0, p.c[0] == 1 ? 1 : 0) & 0x7f;
}
