#include "filearray/filearray.h"

#include "filearray/build.h"
#include "filearray/read.h"

int Mph_Init(Tcl_Interp *interp)
{
    // The open arrays are the interpreter's: another one sees none of them.
    MphArrays *arrays = new MphArrays;
    Tcl_SetAssocData(interp, "qv_file_arrays", Mph_DeleteArrays, arrays);
    Tcl_CreateCommand(interp, "make_file_array", Mph_make_file_array, nullptr, nullptr);
    Tcl_CreateCommand(interp, "open_file_array", Mph_open_file_array, arrays, nullptr);
    Tcl_CreateCommand(interp, "read_file_array", Mph_read_file_array, arrays, nullptr);
    Tcl_CreateCommand(interp, "close_file_array", Mph_close_file_array, arrays, nullptr);
    return TCL_OK;
}
