#include "qvcc/qvcc.h"

#include <cstdio>
#include <string>

#include "qvcc/driver.h"

static const char *resultsDir(Tcl_Interp *interp)
{
    const char *dir = Tcl_GetVar(interp, "qvcc_resultdir", TCL_GLOBAL_ONLY);
    return dir != nullptr && *dir != '\0' ? dir : nullptr;
}

int QVCC_qvcc(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    // The report sets qvcc_keepgoing: a check that dies is its file's failure.
    const char *keep = Tcl_GetVar(interp, "qvcc_keepgoing", TCL_GLOBAL_ONLY);
    bool keepGoing = keep != nullptr && std::string(keep) == "1";
    int status = qvcc_scan(cmdname, argc, argv, resultsDir(interp), keepGoing);
    char text[32];
    std::snprintf(text, sizeof text, "%d", status);
    Tcl_SetVar(interp, "qvcc_status", text, TCL_GLOBAL_ONLY);
    Tcl_ResetResult(interp);
    return TCL_OK;
}

int QVCC_resultname(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 3) {
        Tcl_AppendResult(interp, "wrong # args: should be \"", argv[0], " file ext\"", (char *)nullptr);
        return TCL_ERROR;
    }
    const char *dir = resultsDir(interp);
    std::string here;
    if (dir != nullptr) {
        Tcl_DString ds;
        Tcl_DStringInit(&ds);
        if (Tcl_GetCwd(interp, &ds) == nullptr)
            return TCL_ERROR;
        here = Tcl_DStringValue(&ds);
        Tcl_DStringFree(&ds);
    }
    std::string name = qvcc_resultStem(argv[1], dir != nullptr ? dir : "", here) + argv[2];
    Tcl_SetObjResult(interp, Tcl_NewStringObj(name.c_str(), -1));
    return TCL_OK;
}

int QVCC_init(Tcl_Interp *interp)
{
    Tcl_CreateCommand(interp, "qvcc", QVCC_qvcc, nullptr, nullptr);
    Tcl_CreateCommand(interp, "qvcc_resultname", QVCC_resultname, nullptr, nullptr);
    qvcc_setenv();
    return TCL_OK;
}
