#include "qvXshell.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <tclExtend.h>

void TclX_ErrorExit(Tcl_Interp *interp, int status)
{
    std::fflush(stdout);
    std::string msg = Tcl_GetStringResult(interp);
    std::fprintf(stderr, "Error: %s\n", msg.c_str());
    if (Tcl_GetVar2(interp, "TCLXENV", "noDump", TCL_GLOBAL_ONLY) == nullptr) {
        const char *trace = Tcl_GetVar2(interp, "errorInfo", nullptr, TCL_GLOBAL_ONLY);
        if (trace != nullptr && *trace != '\0')
            std::fprintf(stderr, "%s\n", trace);
    }
    std::fflush(stderr);
    Tcl_Eval(interp, ("exit " + std::to_string(status)).c_str());
    std::exit(status);
}

int TclX_Init(Tcl_Interp *interp)
{
    // Tcl's own library first, so that the script can use package require.
    if (Tcl_Init(interp) == TCL_ERROR || Tclx_Init(interp) == TCL_ERROR)
        return TCL_ERROR;
    const char *libdir = std::getenv("TCL_LIBRARY");
    if (libdir == nullptr)
        libdir = "/usr/local/quovis/lib/tclX";
    // The TclX directory goes first; Tcl's own directories stay behind it.
    const char *old = Tcl_GetVar2(interp, "auto_path", nullptr, TCL_GLOBAL_ONLY);
    Tcl_Obj *path = Tcl_NewListObj(0, nullptr);
    Tcl_IncrRefCount(path);
    Tcl_ListObjAppendElement(nullptr, path, Tcl_NewStringObj(libdir, -1));
    if (old != nullptr) {
        Tcl_Obj *oldObj = Tcl_NewStringObj(old, -1);
        Tcl_IncrRefCount(oldObj);
        int n = 0;
        Tcl_Obj **elems = nullptr;
        if (Tcl_ListObjGetElements(nullptr, oldObj, &n, &elems) == TCL_OK)
            for (int i = 0; i < n; ++i)
                if (std::string(Tcl_GetString(elems[i])) != libdir)
                    Tcl_ListObjAppendElement(nullptr, path, elems[i]);
        Tcl_DecrRefCount(oldObj);
    }
    int rc = Tcl_SetVar2(interp, "auto_path", nullptr, Tcl_GetString(path),
                         TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG) == nullptr ? TCL_ERROR : TCL_OK;
    Tcl_DecrRefCount(path);
    return rc;
}

void ParseCmdLine(Tcl_Interp *interp, int argc, char **argv)
{
    const int flags = TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG;
    char *args = Tcl_Merge(argc - 1, argv + 1);
    std::string count = std::to_string(argc - 1);
    bool ok = Tcl_SetVar(interp, "argv0", argv[0], flags) != nullptr &&
              Tcl_SetVar(interp, "argv", args, flags) != nullptr;
    Tcl_Free(args);
    ok = ok && Tcl_SetVar(interp, "argc", count.c_str(), flags) != nullptr &&
         Tcl_SetVar(interp, "tcl_interactive", "0", flags) != nullptr &&
         Tcl_SetVar2(interp, "TCLXENV", "quick", "0", flags) != nullptr &&
         Tcl_SetVar2(interp, "TCLXENV", "noDump", "0", flags) != nullptr;
    if (!ok)
        TclX_ErrorExit(interp, 255);
}

// The errorCode of the error in interp's result is QVCC FATAL ...: a fatal
// error of the check driver that no script caught.
static bool driverFatal(Tcl_Interp *interp)
{
    Tcl_Obj *options = Tcl_GetReturnOptions(interp, TCL_ERROR);
    Tcl_IncrRefCount(options);
    Tcl_Obj *key = Tcl_NewStringObj("-errorcode", -1);
    Tcl_IncrRefCount(key);
    Tcl_Obj *code = nullptr;
    Tcl_Obj **words = nullptr;
    int n = 0;
    bool fatal = Tcl_DictObjGet(nullptr, options, key, &code) == TCL_OK && code != nullptr &&
                 Tcl_ListObjGetElements(nullptr, code, &n, &words) == TCL_OK && n >= 2 &&
                 std::string(Tcl_GetString(words[0])) == "QVCC" &&
                 std::string(Tcl_GetString(words[1])) == "FATAL";
    Tcl_DecrRefCount(key);
    Tcl_DecrRefCount(options);
    return fatal;
}

// The driver's fatal end: its message last on standard output, after all
// the script wrote there, then "exit 127" (so that the script's exit
// handlers run) and status 127.
[[noreturn]] static void driverFatalExit(Tcl_Interp *interp)
{
    std::string msg = Tcl_GetStringResult(interp);
    Tcl_Channel out = Tcl_GetStdChannel(TCL_STDOUT);
    if (out != nullptr)
        Tcl_Flush(out);
    std::fflush(stdout);
    std::printf("qvreport: Error: %s\n", msg.c_str());
    std::fflush(stdout);
    Tcl_Eval(interp, "exit 127");
    std::exit(127);
}

void TclX_Shell(int argc, char **argv)
{
    Tcl_Interp *interp = Tcl_CreateInterp();
    ParseCmdLine(interp, argc, argv);
    if (Tcl_AppInit(interp) == TCL_ERROR) {
        if (driverFatal(interp))
            driverFatalExit(interp);
        TclX_ErrorExit(interp, 255);
    }
    Tcl_GlobalEval(interp, "exit");
    std::exit(0);
}
