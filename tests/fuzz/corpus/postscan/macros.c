#include "macros.h"
#define SQUARE(x) ((x) * (x))
#define TWO 2
#define DOUBLE_LIMIT (LIMIT * TWO)

int limited(int v)
{
    return SQUARE(v) > DOUBLE_LIMIT ? TWO : v;
}
