// The apidb command: loads symbol files and answers questions about the
// identifiers, standards, headers and APIs they record.
#ifndef QV_APIDB_H
#define QV_APIDB_H

#include <tcl.h>

// Creates the command and loads the start-up annotation file.
int APIDB_Init(Tcl_Interp *interp);
int APIDB_apidb(ClientData clientData, Tcl_Interp *interp, int argc, const char *argv[]);
void APIDB_CmdDelete(ClientData clientData);

#endif
