#ifndef QV_QV_READ_H
#define QV_QV_READ_H

#include <tcl.h>

int qv_Read_Init(Tcl_Interp *interp);

#endif
