int class;
int new, delete;
struct s { int this; };
#define private public
int catch_all, virtual_x, Class;
extern int template
;
