#ifndef QV_QVCC_QVCC_H
#define QV_QVCC_QVCC_H

#include <tcl.h>

// The bit of qvcc_status that says a result file (.qve, .qvs, .k or
// spec.qve) could not be written in full. It lies above every exit code, so
// that no child can set it, and apart from bit 0, which says errors were
// found; the driver has named the file on standard output.
#define QVCC_WRITE_FAILED 256

// Registers qvcc and qvcc_resultname and builds the checker's
// environment-directory list; without QUOVIS, a fatal error (below).
int QVCC_init(Tcl_Interp *interp);

// qvcc ?options? file ?file ...?
// Returns TCL_OK with an empty result; a fatal error of the driver is
// TCL_ERROR with its message as the result and the errorCode
// {QVCC FATAL message}, after the files before it were checked, with the
// working directory and standard error as they were. Uncaught, the shell
// ends with the driver's message on standard output and status 127. The
// combined status of the command -- the OR of
// the checkers', post-check programs' and post-scanner's results, 1 when the
// usage was shown, QVCC_WRITE_FAILED when a result could not be written --
// is left in the global Tcl variable qvcc_status, so that a script can tell
// that a check failed. When the global variable qvcc_resultdir is set and
// not empty, the results go under that directory instead of beside the
// files (see qvcc_resultname).
int QVCC_qvcc(ClientData, Tcl_Interp *interp, int argc, const char *argv[]);

// qvcc_resultname file ext
// The path of file's result with extension ext (".qve", ".qvs", ".k") as
// qvcc writes it, relative to the current directory when file is relative;
// "spec" names the link step's result.
int QVCC_resultname(ClientData, Tcl_Interp *interp, int argc, const char *argv[]);

#endif
