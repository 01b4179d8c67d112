void f(int fd, char *buf, int n)
{
    close(2);
    dup2(fd, 1);
    write (1, buf, n);
    read(0 , buf, n);
    lseek(fd, 0, 0);
    close(2
    );
    isatty(1)
}
close(1);
