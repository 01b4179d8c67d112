// Registers the system's Tcl commands in an interpreter.
#ifndef QV_INIT_H
#define QV_INIT_H

#include <tcl.h>

int qv_InitQVTools(Tcl_Interp *interp);

#endif
