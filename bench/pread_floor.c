/* The least a lookup in an array file can cost when it reads with
 * positioned reads: two dependent 12-byte preads a key (its entry, then its
 * key and value), at places spread over the file as real lookups are. No
 * hashing, no Tcl, no comparison: what is left is the system's price of a
 * read, which no reader of that kind can go below.
 *
 *   pread_floor FILE COUNT     prints the wall time of COUNT lookups in us
 */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static long long now_us(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000 + t.tv_nsec / 1000;
}

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: pread_floor FILE COUNT\n");
        return 2;
    }
    int fd = open(argv[1], O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || st.st_size < 64) {
        perror(argv[1]);
        return 1;
    }
    long count = atol(argv[2]);
    unsigned long span = (unsigned long)st.st_size - 12, x = 88172645463325252UL;
    unsigned char buf[12];
    unsigned long sum = 0;
    long long t0 = now_us();
    for (long i = 0; i < count; ++i) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        if (pread(fd, buf, 12, (off_t)(x % span)) != 12)
            return 1;
        /* The second place depends on what the first read gave. */
        unsigned long next = (x >> 11) + buf[0] + buf[5] * 256UL;
        if (pread(fd, buf, 12, (off_t)(next % span)) != 12)
            return 1;
        sum += buf[3];
    }
    long long t1 = now_us();
    printf("%lld %lu\n", t1 - t0, sum & 1);
    return 0;
}
