// The shell frame shared by qvreport and the test shell qvtclsh.
#ifndef QV_QVXSHELL_H
#define QV_QVXSHELL_H

#include <tcl.h>

// Creates the interpreter and runs the start-up. An error that ends it is
// TclX's error exit with status 255, but a fatal error of the check driver
// (errorCode QVCC FATAL, from qvcc or its start-up, uncaught) ends it with
// "qvreport: Error: " and the message on standard output, status 127.
[[noreturn]] void TclX_Shell(int argc, char **argv);
void ParseCmdLine(Tcl_Interp *interp, int argc, char **argv);
int Tcl_AppInit(Tcl_Interp *interp);
// Prints "Error: " and the result (and the trace unless TCLXENV(noDump)
// exists), then evaluates "exit status".
[[noreturn]] void TclX_ErrorExit(Tcl_Interp *interp, int status);
// The start-up step of TclX: Tcl's library, TclX's commands (TclX's own
// initialiser, Tclx_Init, spelled with a small x), then the TclX library
// directory first in auto_path. The name is the step's, as the start-up
// order names it, not TclX's.
int TclX_Init(Tcl_Interp *interp);

// Evaluates the report script: each program defines it, qvreport from its
// enciphered copy, qvtclsh from the file named by argv0.
int qv_EvalReportScript(Tcl_Interp *interp);

#endif
