#include "filearray/array_walk.h"

#include <cstddef>

// Tcl's own private header, shipped with its development files, gives the
// layout of a variable and of an array element for the library built with it.
#include <tclInt.h>

namespace {

// The layout is the one of the release series compiled against; a library of
// another series is not read this way.
bool layoutKnown()
{
    int major, minor;
    Tcl_GetVersion(&major, &minor, nullptr, nullptr);
    return major == TCL_MAJOR_VERSION && minor == TCL_MINOR_VERSION;
}

} // namespace

bool arrayWalk(Tcl_Interp *interp, const char *name, std::vector<Tcl_Obj *> *keys,
               std::vector<Tcl_Obj *> *values)
{
    static const bool known = layoutKnown();
    if (!known)
        return false;
    Tcl_Obj *nameObj = Tcl_NewStringObj(name, -1);
    Tcl_IncrRefCount(nameObj);
    Var *array = nullptr;
    Var *var = TclObjLookupVar(interp, nameObj, nullptr, 0, "read", 0, 0, &array);
    Tcl_DecrRefCount(nameObj);
    // A name with an element part ("a(b)") is not an array.
    if (var == nullptr || array != nullptr)
        return false;
    while (TclIsVarLink(var))
        var = var->value.linkPtr;
    if (!TclIsVarArray(var) || (var->flags & VAR_ALL_TRACES) || var->value.tablePtr == nullptr)
        return false;
    if (keys == nullptr)
        return true;
    Tcl_HashTable *table = &var->value.tablePtr->table;
    keys->clear();
    values->clear();
    keys->reserve(size_t(table->numEntries));
    values->reserve(size_t(table->numEntries));
    Tcl_HashSearch search;
    for (Tcl_HashEntry *h = Tcl_FirstHashEntry(table, &search); h != nullptr; h = Tcl_NextHashEntry(&search)) {
        const Var *element =
            &reinterpret_cast<const VarInHash *>(reinterpret_cast<const char *>(h) - offsetof(VarInHash, entry))->var;
        if (element->flags & (VAR_ALL_TRACES | VAR_ARRAY | VAR_LINK)) {
            keys->clear();
            values->clear();
            return false;
        }
        // An element that was made but never set, as "array names" skips it.
        if (TclIsVarUndefined(element))
            continue;
        keys->push_back(h->key.objPtr);
        values->push_back(element->value.objPtr);
    }
    return true;
}
