// Registers the system's Tcl commands in an interpreter, in the order of
// start-up: the file arrays, cksum, msgdb, apidb, qv_read,
// qv_processed_files (with the file table emptied) and qvcc last.
#ifndef QV_INIT_H
#define QV_INIT_H

#include <tcl.h>

int qv_InitQVTools(Tcl_Interp *interp);

#endif
