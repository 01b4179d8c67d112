// Every command's initialiser is the one its folder's header declares, and
// this is its only caller.
#include "init.h"

#include "apidb/apidb.h"
#include "cksum/cksum.h"
#include "common/file_names.h"
#include "common/file_table.h"
#include "filearray/filearray.h"
#include "msgdb/msgdb.h"
#include "qv_read/qv_read.h"
#include "qvcc/qvcc.h"

int qv_InitQVTools(Tcl_Interp *interp)
{
    if (Mph_Init(interp) == TCL_ERROR || CKSUM_Init(interp) == TCL_ERROR ||
        MSGDB_Init(interp) == TCL_ERROR || APIDB_Init(interp) == TCL_ERROR ||
        qv_Read_Init(interp) == TCL_ERROR)
        return TCL_ERROR;
    // Both databases of the interpreter share its files; so do these.
    QvFiles *files = qv_Files(interp);
    Tcl_CreateCommand(interp, "qv_processed_files", Qv_ProcessedFiles, files, nullptr);
    Tcl_CreateCommand(interp, "qv_given_files", Qv_GivenFiles, files, nullptr);
    qv_FileTableClear(*files);
    return QVCC_init(interp);
}
