#ifndef CONFIG_H
#define CONFIG_H

#define MAX(a, b) ((a) > (b) ? (a) : (b))
int log_level(void);
extern long verbose;

#endif
