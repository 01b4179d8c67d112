struct point { int x, y; };
union value { int i; double d; };
typedef struct point Point;
typedef unsigned long ulong;
typedef struct { int w; } Anon;

Point origin;
