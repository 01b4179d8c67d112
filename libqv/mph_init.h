#ifndef QV_MPH_INIT_H
#define QV_MPH_INIT_H

#include <tcl.h>

int Mph_Init(Tcl_Interp *interp);

#endif
