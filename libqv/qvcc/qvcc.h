#ifndef QV_QVCC_QVCC_H
#define QV_QVCC_QVCC_H

#include <tcl.h>

// Registers qvcc and builds the checker's environment-directory list.
int QVCC_init(Tcl_Interp *interp);

// qvcc ?options? file ?file ...?
// Always returns TCL_OK with an empty result (a fatal error ends the process
// with status 127 instead). The combined status of the command -- the OR of
// the checkers', post-check programs' and post-scanner's results, 1 for a
// failed write of an error-record file or when the usage was shown -- is left
// in the global Tcl variable qvcc_status, so that a script can tell that a
// check failed.
int QVCC_qvcc(ClientData, Tcl_Interp *interp, int argc, const char *argv[]);

#endif
