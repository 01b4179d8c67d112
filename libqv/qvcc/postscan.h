// The post-scanner: the system's own lexical scan of a checked C file.
#ifndef QV_CPROC_H
#define QV_CPROC_H

// fname: the base name with extension; symfile: the symbol file to write when
// the checker left none. Records go to standard error. 0, or 1 on an open or
// close failure.
int cscan(const char *fname, const char *symfile);

#endif
