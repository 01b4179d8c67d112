#include <tcl.h>

#include "init.h"
#include "qvXshell.h"

// Written anew at every build.
extern const char BuildDate[21];

static int Qv_BuildDate(ClientData, Tcl_Interp *interp, int, const char *[])
{
    Tcl_AppendResult(interp, BuildDate, (char *)nullptr);
    return TCL_OK;
}

int Tcl_AppInit(Tcl_Interp *interp)
{
    Tcl_CreateCommand(interp, "qv_build_date", Qv_BuildDate, nullptr, nullptr);
    if (TclX_Init(interp) == TCL_ERROR)
        return TCL_ERROR;
    if (qv_InitQVTools(interp) == TCL_ERROR)
        return TCL_ERROR;
    if (qv_EvalReportScript(interp) == TCL_ERROR)
        return TCL_ERROR;
    Tcl_SetVar(interp, "tcl_interactive", "0", TCL_GLOBAL_ONLY);
    return TCL_OK;
}
