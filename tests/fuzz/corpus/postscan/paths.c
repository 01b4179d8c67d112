char *a = "/etc/passwd";
char *b = "-o/x";
char *c = "dir%d/y";
char *d = "a b/c";
char *e = "a/b";
char *f = "dir#1/x";
char *g = "-/a:b";
char *h = "/usr/lib \
/x:y";
char i = '/';
