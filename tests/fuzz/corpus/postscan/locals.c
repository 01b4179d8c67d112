int sum(int n)
{
    int i, s = 0;
    for (i = 0; i < n; i++)
        s += i;
    return s;
}

int twice(int n)
{
    int i = n;
    {
        int i = 2;
        n = n * i;
    }
    return n + i;
}
