// open_file_array, read_file_array and close_file_array: keyed access to a
// file array. open_file_array maps the file read-only and checks every size
// and offset of its tail against the mapped length; lookups then read the
// offsets, keys and values from the mapping, with only the hash tables
// copied into memory. An open array keeps reading the file it opened, as
// make_file_array puts a rebuilt array in place by renaming a new file over
// the old one. A file that another program cuts or rewrites in place while
// it is open is outside that guarantee: lookups may then answer wrongly, or
// the process may be stopped by the system when it reads past the file's
// new end.
#ifndef QV_FILEARRAY_READ_H
#define QV_FILEARRAY_READ_H

#include <cstdint>

#include <tcl.h>

#include "filearray/format.h"

struct MphArrays;

// One open file array. The handle and its two tables are one allocation;
// the mapping is its own.
struct MphHandle {
    MphHandle *next;
    MphArrays *owner;   // the arrays it is one of; null once they are gone
    Tcl_Channel file;   // the channel behind the script's file identifier
    const unsigned char *map; // the whole file, mapped read-only at open
    size_t mapSize;
    uint32_t dataEnd;   // D, where the offset table begins
    uint32_t count;     // n
    uint32_t *randTab;  // r x L x A numbers
    uint32_t *vertexTab; // m numbers
    // The random table again with the four numbers of a cell side by side,
    // added in one step, where r is 4 and a key's sums fit in 32 bits; else
    // null.
    uint32_t *lanes;
    uint32_t vertices;  // m
    unsigned char trailer[MPH_TRAILER_SIZE];
};

// The open arrays of one interpreter, newest first: made by Mph_Init, the
// client data of open_file_array, read_file_array and close_file_array,
// and deleted with the interpreter (an array whose channel outlives them
// is freed when that channel closes).
struct MphArrays {
    MphHandle *list = nullptr;
};
void Mph_DeleteArrays(ClientData arrays, Tcl_Interp *);

// One little-endian number of width bytes.
uint32_t fgetNum(unsigned width, const unsigned char *bytes);

int Mph_open_file_array(ClientData, Tcl_Interp *interp, int argc, const char *argv[]);
int Mph_read_file_array(ClientData, Tcl_Interp *interp, int argc, const char *argv[]);
int Mph_close_file_array(ClientData, Tcl_Interp *interp, int argc, const char *argv[]);

#endif
