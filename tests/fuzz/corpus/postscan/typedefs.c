typedef struct tag { int a; char *b; } name_t;
typedef unsigned long ulong;
typedef union utag { int i; float f; } value_t;
typedef enum { RED, GREEN } colour;
typedef int (*handler_t)(int);
typedef struct tag2 tag2_t, *tag2_p;
struct s { int x; } plain;
