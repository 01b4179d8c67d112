#ifndef QV_MSGDB_H
#define QV_MSGDB_H

#include <tcl.h>

#include "common/errors.h"

int MSGDB_Init(Tcl_Interp *interp);
int MSGDB_msgdb(ClientData, Tcl_Interp *interp, int argc, const char *argv[]);

#endif
