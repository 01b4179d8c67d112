#ifdef USE_A
int a_fn(void) { return 1; }
#else
int b_fn(void) { return 2; }
#endif
