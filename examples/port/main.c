/* A small program with the habits that make a port hurt. */
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "config.h"

static int class = 0;           /* a C++ keyword used as a name */

int count_upper(const char *s)
{
    int n = 0;
    while (*s) {
        if (*s >= 'A' && *s <= 'Z') /* assumes the letters are contiguous */
            n++;
        s++;
    }
    return n;
}

int main(int argc, char **argv)
{
    const char *conf = "/etc/portdemo.conf";   /* absolute path */
    char table[256];
    memset(table, 0, sizeof table);
    table['x'] = 1;                            /* character constant as an index */
    write(1, "starting\n", 9);                 /* numeric file descriptor */
    printf("%s: %d upper, class %d, conf %s\n", argv[0],
           argc > 1 ? count_upper(argv[1]) : 0, class, conf);
    return log_level();
}
