int count;

main(argc, argv)
int argc;
char **argv;
{
    return 0;
}

static int helper(void) { return 1; }
int table[3] = { 1, 2, 3 };
struct point { int x, y; };
extern int proto(int);
int after(int a)
{
    return a;
}
