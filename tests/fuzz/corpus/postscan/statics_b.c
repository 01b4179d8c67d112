static long count = 1;

static void bump(void)
{
    count += 2;
}

int b_entry(void)
{
    bump();
    return (int)count;
}
