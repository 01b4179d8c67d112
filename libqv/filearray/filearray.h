// Registers the file-array commands.
#ifndef QV_FILEARRAY_FILEARRAY_H
#define QV_FILEARRAY_FILEARRAY_H

#include <tcl.h>

int Mph_Init(Tcl_Interp *interp);

#endif
