extern int shared;
extern int helper(int);
int total = 3;
double ratio;

int run(void)
{
    int r = helper(total) + shared;
    ratio = 0.5;
    return r + undeclared(r);
}

int later(void)
{
    return undeclared(1) + abs(-1) + (int)__builtin_expect(1, 1);
}
