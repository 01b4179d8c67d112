// The processed-file table that both databases of one interpreter share,
// the pool of interned names its keys come from, and the one name of each
// file (file_names.h): one QvFiles per interpreter, its association data,
// made when first asked for and deleted with the interpreter.
#ifndef QV_COMMON_FILE_TABLE_H
#define QV_COMMON_FILE_TABLE_H

#include <tcl.h>

#include "common/file_names.h"

struct QvFiles {
    // Keys are file paths; no values are in use. Emptied by the message
    // database's reset while the API database still holds names: records
    // never keep the table's own key storage, they keep qv_InternName's copy.
    Tcl_HashTable qv_FileTable;
    // The interned names: never emptied, so its keys stay put until the
    // interpreter goes (after its commands, which hold them).
    Tcl_HashTable namePool;
    QvFileNames names;
};

// The interpreter's files, made on first use.
QvFiles *qv_Files(Tcl_Interp *interp);

// A copy of name that lives as long as the interpreter; equal names give
// the same pointer.
const char *qv_InternName(QvFiles &files, const char *name);
// Enters path in qv_FileTable and answers its interned copy.
const char *qv_FileTableAdd(QvFiles &files, const char *path);
// Empties qv_FileTable; interned names stay valid.
void qv_FileTableClear(QvFiles &files);

// qv_processed_files ?-cfiles|-all?; its client data is the QvFiles.
int Qv_ProcessedFiles(ClientData, Tcl_Interp *interp, int argc, const char *argv[]);

#endif
