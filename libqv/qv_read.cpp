#include "qv_read.h"

int qv_Read_Init(Tcl_Interp *)
{
    return TCL_OK;
}

