#include "msgdb.h"

int MSGDB_Init(Tcl_Interp *)
{
    return TCL_OK;
}

const char *const qv_ErrTypes[3] = {"Warning", "Error", "Fatal"};
const char *const qv_ErrClasses[6] = {"Unknown", "Syntax", "Portability", "Implementation", "Tokenization", "CodeSet"};
