#ifndef QV_QVCCTCL_H
#define QV_QVCCTCL_H

#include <tcl.h>

int QVCC_init(Tcl_Interp *interp);
// Shared with the post-scanner.
extern int check_codeset;
extern int check_filedes;
extern int symbols;
extern int lineno;
extern const char *const errStatusStr[4];

#endif
