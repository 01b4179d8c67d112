#define A 1 /* opened on a directive line
   still comment
   more
   closed here */
int x;
#define B(x) \
   ((x) + 1) /* note */
