#ifndef QV_MSGDB_H
#define QV_MSGDB_H

#include <tcl.h>

int MSGDB_Init(Tcl_Interp *interp);
int MSGDB_msgdb(ClientData, Tcl_Interp *interp, int argc, const char *argv[]);
// Type and class words by number, shared with the API database.
extern const char *const qv_ErrTypes[3];
extern const char *const qv_ErrClasses[6];

#endif
