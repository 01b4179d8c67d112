#include "qvcc/qvcc.h"

#include <cstdio>

#include "qvcc/driver.h"

int QVCC_qvcc(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    int status = qvcc_scan(cmdname, argc, argv);
    char text[32];
    std::snprintf(text, sizeof text, "%d", status);
    Tcl_SetVar(interp, "qvcc_status", text, TCL_GLOBAL_ONLY);
    Tcl_ResetResult(interp);
    return TCL_OK;
}

int QVCC_init(Tcl_Interp *interp)
{
    Tcl_CreateCommand(interp, "qvcc", QVCC_qvcc, nullptr, nullptr);
    qvcc_setenv();
    return TCL_OK;
}
