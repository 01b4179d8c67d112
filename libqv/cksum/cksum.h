// cksum: MD5 digests (RFC 1321) of files, so that a script can tell whether
// a file has changed.
#ifndef QV_MD5_H
#define QV_MD5_H

#include <tcl.h>

int CKSUM_cksum(ClientData, Tcl_Interp *interp, int argc, const char *argv[]);
int CKSUM_Init(Tcl_Interp *interp);

#endif
