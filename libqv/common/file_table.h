// The processed-file table shared by both databases, and the pool of
// interned names its keys come from.
#ifndef QV_COMMON_FILE_TABLE_H
#define QV_COMMON_FILE_TABLE_H

#include <tcl.h>

// Keys are file paths; no values are in use. Emptied by the message
// database's reset while the API database still holds names: records never
// keep the table's own key storage, they keep qv_InternName's copy.
extern Tcl_HashTable qv_FileTable;

// A copy of name that lives as long as the process; equal names give the
// same pointer.
const char *qv_InternName(const char *name);
// Enters path in qv_FileTable and answers its interned copy.
const char *qv_FileTableAdd(const char *path);
// Empties qv_FileTable; interned names stay valid.
void qv_FileTableClear();

int Qv_ProcessedFiles(ClientData, Tcl_Interp *interp, int argc, const char *argv[]);

#endif
