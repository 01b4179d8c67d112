#include <stdio.h>
#include <string.h>
#include <stdint.h>
#include <sys/types.h>
#include <unistd.h>

int main(void)
{
    char buf[16];
    pid_t pid = getpid();
    char *copy = strdup("x");
    uint8_t small = 1;
    snprintf(buf, sizeof buf, "%d", (int)pid);
    printf("%s%s\n", buf, copy);
    return small + getpagesize() + EOF;
}
