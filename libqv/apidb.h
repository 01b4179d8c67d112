#ifndef QV_APIDB_H
#define QV_APIDB_H

#include <tcl.h>

int APIDB_Init(Tcl_Interp *interp);

#endif
