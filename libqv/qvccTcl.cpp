#include "qvccTcl.h"

int QVCC_init(Tcl_Interp *)
{
    return TCL_OK;
}

int check_codeset = 0;
int check_filedes = 0;
int symbols = 0;
int lineno = 0;
const char *const errStatusStr[4] = {"NoError", "Warning", "Error", ""};
