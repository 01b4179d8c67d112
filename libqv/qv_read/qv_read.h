// qv_read: the rest of an open file as a numbered listing.
#ifndef QV_QV_READ_H
#define QV_QV_READ_H

#include <tcl.h>

int Qv_ReadCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[]);
int qv_Read_Init(Tcl_Interp *interp);

#endif
