# 1 "ab.c"
int class; /*x*/
char *p = "/x";
int y;
