#include "filearray/filearray.h"

#include "filearray/build.h"
#include "filearray/read.h"

int Mph_Init(Tcl_Interp *interp)
{
    Tcl_CreateCommand(interp, "make_file_array", Mph_make_file_array, nullptr, nullptr);
    Tcl_CreateCommand(interp, "open_file_array", Mph_open_file_array, nullptr, nullptr);
    Tcl_CreateCommand(interp, "read_file_array", Mph_read_file_array, nullptr, nullptr);
    Tcl_CreateCommand(interp, "close_file_array", Mph_close_file_array, nullptr, nullptr);
    return TCL_OK;
}
