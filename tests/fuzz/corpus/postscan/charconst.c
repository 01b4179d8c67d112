int f(int c, char *t)
{
    int k = c - 'a';
    k = 'a' < c;
    k = t['x'];
    k = c == 'a';
    k = c - '0';
    k = 'b' <= c;
    k = c >= 'A';
    k = '\n' - c;
    return k;
}
