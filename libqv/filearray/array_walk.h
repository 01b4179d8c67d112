// Reading every element of a Tcl array in one pass over its hash table.
// Looking each element up by name costs more than everything else that
// make_file_array does with a large array, and Tcl offers no public way
// round it.
#ifndef QV_ARRAY_WALK_H
#define QV_ARRAY_WALK_H

#include <vector>

#include <tcl.h>

// Fills keys and values with the elements of the array variable name, as the
// current scope sees it, in the order "array names" lists them. Answers false,
// having read nothing, when the array cannot be read this way: the name is
// not an array, a trace watches it or one of its elements (reading must then
// run the traces), or the Tcl library's variables are not laid out as this
// expects. With keys null it only checks the array itself, not its
// elements, and reads nothing. No script runs
// while it reads, so the objects stay valid until the caller runs one; they
// gain no references.
bool arrayWalk(Tcl_Interp *interp, const char *name, std::vector<Tcl_Obj *> *keys,
               std::vector<Tcl_Obj *> *values);

#endif
