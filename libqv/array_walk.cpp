#include "array_walk.h"

#include <cstddef>

#if TCL_MAJOR_VERSION == 8 && TCL_MINOR_VERSION == 6

namespace {

// Tcl 8.6's record of a variable and of an array element, and its lookup of
// a variable by name in the current scope. The layout is fixed for the
// release series; arrayWalk checks at run time that the library is of it.
struct TclVar {
    int flags;
    union {
        Tcl_Obj *objPtr;
        Tcl_HashTable *tablePtr; // the table comes first in the array's record
        TclVar *linkPtr;
    } value;
};

struct TclVarInHash {
    TclVar var;
    int refCount;
    Tcl_HashEntry entry; // its key is the element's name, an object
};

const int varArray = 0x1;
const int varLink = 0x2;
// Read, write, unset and array traces.
const int varTraces = 0x10 | 0x20 | 0x40 | 0x800;

bool layoutKnown()
{
    int major, minor;
    Tcl_GetVersion(&major, &minor, nullptr, nullptr);
    return major == 8 && minor == 6;
}

} // namespace

extern "C" TclVar *TclObjLookupVar(Tcl_Interp *interp, Tcl_Obj *part1, const char *part2, int flags,
                                   const char *msg, int createPart1, int createPart2, TclVar **arrayPtr);

bool arrayWalk(Tcl_Interp *interp, const char *name, std::vector<Tcl_Obj *> *keys,
               std::vector<Tcl_Obj *> *values)
{
    static const bool known = layoutKnown();
    if (!known)
        return false;
    Tcl_Obj *nameObj = Tcl_NewStringObj(name, -1);
    Tcl_IncrRefCount(nameObj);
    TclVar *array = nullptr;
    TclVar *var = TclObjLookupVar(interp, nameObj, nullptr, 0, "read", 0, 0, &array);
    Tcl_DecrRefCount(nameObj);
    // A name with an element part ("a(b)") is not an array.
    if (var == nullptr || array != nullptr)
        return false;
    while (var->flags & varLink)
        var = var->value.linkPtr;
    if (!(var->flags & varArray) || (var->flags & varTraces) || var->value.tablePtr == nullptr)
        return false;
    if (keys == nullptr)
        return true;
    Tcl_HashTable *table = var->value.tablePtr;
    keys->clear();
    values->clear();
    keys->reserve(size_t(table->numEntries));
    values->reserve(size_t(table->numEntries));
    Tcl_HashSearch search;
    for (Tcl_HashEntry *h = Tcl_FirstHashEntry(table, &search); h != nullptr; h = Tcl_NextHashEntry(&search)) {
        const TclVar *element =
            reinterpret_cast<const TclVar *>(reinterpret_cast<const char *>(h) - offsetof(TclVarInHash, entry));
        if (element->flags & (varTraces | varArray | varLink)) {
            keys->clear();
            values->clear();
            return false;
        }
        // An element that was made but never set, as "array names" skips it.
        if (element->value.objPtr == nullptr)
            continue;
        keys->push_back(h->key.objPtr);
        values->push_back(element->value.objPtr);
    }
    return true;
}

#else

bool arrayWalk(Tcl_Interp *, const char *, std::vector<Tcl_Obj *> *, std::vector<Tcl_Obj *> *)
{
    return false;
}

#endif
