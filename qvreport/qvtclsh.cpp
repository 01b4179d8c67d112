// qvtclsh FILE ?ARG ...?: starts exactly as qvreport does, but evaluates the
// Tcl script FILE in place of the embedded one. argv0 is FILE.
#include <cstdio>

#include <tcl.h>

#include "qvXshell.h"

int qv_EvalReportScript(Tcl_Interp *interp)
{
    const char *file = Tcl_GetVar(interp, "argv0", TCL_GLOBAL_ONLY);
    Tcl_AllowExceptions(interp);
    return Tcl_EvalFile(interp, file) == TCL_ERROR ? TCL_ERROR : TCL_OK;
}

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: qvtclsh FILE ?ARG ...?\n");
        return 2;
    }
    Tcl_FindExecutable(argv[0]);
    TclX_Shell(argc - 1, argv + 1);
}
