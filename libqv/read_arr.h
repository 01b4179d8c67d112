// open_file_array, read_file_array and close_file_array: keyed access to a
// file array, holding only its hash tables in memory.
#ifndef QV_READ_ARR_H
#define QV_READ_ARR_H

#include <cstdint>

#include <tcl.h>

// One little-endian number of width bytes.
uint32_t fgetNum(unsigned width, const unsigned char *bytes);

int Mph_open_file_array(ClientData, Tcl_Interp *interp, int argc, const char *argv[]);
int Mph_read_file_array(ClientData, Tcl_Interp *interp, int argc, const char *argv[]);
int Mph_close_file_array(ClientData, Tcl_Interp *interp, int argc, const char *argv[]);

#endif
