#include "apidb.h"

int APIDB_Init(Tcl_Interp *)
{
    return TCL_OK;
}

