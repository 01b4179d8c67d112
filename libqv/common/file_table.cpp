#include "common/file_table.h"

#include <cstring>

Tcl_HashTable qv_FileTable;
static bool fileTableReady = false;

// Either database may touch the table before the tool initialiser has run.
static void fileTableInit()
{
    if (!fileTableReady) {
        Tcl_InitHashTable(&qv_FileTable, TCL_STRING_KEYS);
        fileTableReady = true;
    }
}

// The pool of interned names: never emptied, so its keys stay put.
static Tcl_HashTable namePool;
static bool namePoolReady = false;

const char *qv_InternName(const char *name)
{
    if (!namePoolReady) {
        Tcl_InitHashTable(&namePool, TCL_STRING_KEYS);
        namePoolReady = true;
    }
    int isNew;
    Tcl_HashEntry *e = Tcl_CreateHashEntry(&namePool, name, &isNew);
    return static_cast<const char *>(Tcl_GetHashKey(&namePool, e));
}

const char *qv_FileTableAdd(const char *path)
{
    int isNew;
    fileTableInit();
    const char *name = qv_InternName(path);
    Tcl_HashEntry *e = Tcl_CreateHashEntry(&qv_FileTable, name, &isNew);
    Tcl_SetHashValue(e, const_cast<char *>(name));
    return name;
}

void qv_FileTableClear()
{
    if (fileTableReady)
        Tcl_DeleteHashTable(&qv_FileTable);
    fileTableReady = false;
    fileTableInit();
}

int Qv_ProcessedFiles(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    bool cfiles = false, all = false;
    if (argc > 1) {
        if (std::strcmp(argv[1], "-cfiles") == 0)
            cfiles = true;
        else if (std::strcmp(argv[1], "-all") == 0)
            all = true;
    }
    Tcl_ResetResult(interp);
    fileTableInit();
    Tcl_HashSearch search;
    for (Tcl_HashEntry *e = Tcl_FirstHashEntry(&qv_FileTable, &search); e != nullptr;
         e = Tcl_NextHashEntry(&search)) {
        const char *key = static_cast<const char *>(Tcl_GetHashKey(&qv_FileTable, e));
        if (!all && std::strstr(key, "/tdf/") != nullptr)
            continue;
        if (std::strstr(key, ".qvs") != nullptr)
            continue;
        if (cfiles && std::strstr(key, ".c") == nullptr)
            continue;
        Tcl_AppendElement(interp, key);
    }
    return TCL_OK;
}
