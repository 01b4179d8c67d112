#include "qvcc/qvcc.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "qvcc/driver.h"

// A fatal error of the driver as the command's error: its message as the
// result, and the errorCode QVCC FATAL message, which the shell's top level
// turns into the driver's message and status 127 when no script catches it.
static int fatalError(Tcl_Interp *interp, const QvccFatal &f)
{
    Tcl_ResetResult(interp);
    Tcl_AppendResult(interp, f.message.c_str(), (char *)nullptr);
    Tcl_SetErrorCode(interp, "QVCC", "FATAL", f.message.c_str(), (char *)nullptr);
    return TCL_ERROR;
}

static const char *resultsDir(Tcl_Interp *interp)
{
    const char *dir = Tcl_GetVar(interp, "qvcc_resultdir", TCL_GLOBAL_ONLY);
    return dir != nullptr && *dir != '\0' ? dir : nullptr;
}

int QVCC_qvcc(ClientData data, Tcl_Interp *interp, int argc, const char *argv[])
{
    QvccDriver &q = *static_cast<QvccDriver *>(data);
    // The report sets qvcc_keepgoing: a check that dies is its file's failure.
    const char *keep = Tcl_GetVar(interp, "qvcc_keepgoing", TCL_GLOBAL_ONLY);
    bool keepGoing = keep != nullptr && std::string(keep) == "1";
    // qvcc_messages names the channel of the driver's messages, standard
    // output unless set.
    int messages = -1;
    const char *to = Tcl_GetVar(interp, "qvcc_messages", TCL_GLOBAL_ONLY);
    if (to != nullptr && *to != '\0') {
        Tcl_Channel chan = Tcl_GetChannel(interp, to, nullptr);
        ClientData handle;
        if (chan == nullptr)
            return TCL_ERROR;
        if (Tcl_GetChannelHandle(chan, TCL_WRITABLE, &handle) != TCL_OK) {
            Tcl_AppendResult(interp, "qvcc_messages: channel \"", to, "\" is not writable", (char *)nullptr);
            return TCL_ERROR;
        }
        Tcl_Flush(chan);
        messages = int(reinterpret_cast<intptr_t>(handle));
    }
    int status = 0;
    try {
        status = qvcc_scan(q, cmdname, argc, argv, resultsDir(interp), keepGoing, messages);
    } catch (const QvccFatal &f) {
        return fatalError(interp, f);
    }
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

// The driver goes with its command, or at the latest when the process
// exits: its checker is waited for then.
static void driverExit(ClientData data)
{
    stopServer(static_cast<QvccDriver *>(data)->server);
}

static void deleteDriver(ClientData data)
{
    Tcl_DeleteExitHandler(driverExit, data);
    delete static_cast<QvccDriver *>(data);
}

int QVCC_init(Tcl_Interp *interp)
{
    QvccDriver *q = new QvccDriver;
    Tcl_CreateExitHandler(driverExit, q);
    Tcl_CreateCommand(interp, "qvcc", QVCC_qvcc, q, deleteDriver);
    Tcl_CreateCommand(interp, "qvcc_resultname", QVCC_resultname, nullptr, nullptr);
    try {
        qvcc_setenv(*q);
    } catch (const QvccFatal &f) {
        return fatalError(interp, f);
    }
    return TCL_OK;
}
