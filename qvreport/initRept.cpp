#include <tcl.h>

#include "initqv.h"
#include "qvXshell.h"
#include "qvccTcl.h"

int Tcl_AppInit(Tcl_Interp *interp)
{
    Tcl_CreateCommand(interp, "qv_build_date", Qv_BuildDate, nullptr, nullptr);
    if (TclX_Init(interp) == TCL_ERROR)
        return TCL_ERROR;
    if (qv_InitQVTools(interp) == TCL_ERROR)
        return TCL_ERROR;
    if (QVCC_init(interp) == TCL_ERROR)
        return TCL_ERROR;
    if (qv_EvalReportScript(interp) == TCL_ERROR)
        return TCL_ERROR;
    Tcl_SetVar(interp, "tcl_interactive", "0", TCL_GLOBAL_ONLY);
    return TCL_OK;
}
