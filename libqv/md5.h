#ifndef QV_MD5_H
#define QV_MD5_H

#include <tcl.h>

int CKSUM_Init(Tcl_Interp *interp);

#endif
