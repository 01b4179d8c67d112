char *a = "\012";
char *b = "\0";
char *c = "\0123";
char *d = "\\";
char *e = "\18";
char *f = "\1\\"; int class;
char g = '\\';
char *h = "say \"hi\" {ok}";
