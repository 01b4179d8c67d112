#include "mph_init.h"

int Mph_Init(Tcl_Interp *)
{
    return TCL_OK;
}

