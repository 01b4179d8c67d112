/* portdemo: a small tool with the habits that make a port hurt. */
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

static void banner(void)
{
    printf("\033[1mportdemo\033[0m\n");       /* octal escapes: ASCII terminals only */
    printf("price list in $ and # only\n");   /* variant characters */
}

int main(int argc, char **argv)
{
    const char *conf = "/etc/portdemo.conf";  /* absolute path */
    const char *log = "logs%d/run";           /* '%' in a file name */
    const char *opt = "-o/tmp/out";           /* a path that starts with '-' */
    char table[256];

    memset(table, 0, sizeof table);
    table['x'] = 1;                           /* character constant as an index */
    if ('a' + 1 == argv[0][0])                /* character constant on the left */
        class++;
    banner();
    write(1, "starting\n", 9);                /* numeric file descriptor */
    printf("%s: %d upper, class %d, conf %s, log %s, opt %s\n", argv[0],
           argc > 1 ? count_upper(argv[1]) : 0, class, conf, log, opt);
    return log_level();
}
