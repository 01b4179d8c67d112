#include "md5.h"

int CKSUM_Init(Tcl_Interp *)
{
    return TCL_OK;
}

