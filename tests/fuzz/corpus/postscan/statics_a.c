static int count;
static void bump(void);

static void bump(void)
{
    static int calls = 0;
    calls++;
    count++;
}

int a_entry(void)
{
    bump();
    return count;
}
