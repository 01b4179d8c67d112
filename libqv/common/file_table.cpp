#include "common/file_table.h"

#include <cstring>
#include <new>

static const char filesKey[] = "qv_files";

static void deleteFiles(ClientData data, Tcl_Interp *)
{
    QvFiles *files = static_cast<QvFiles *>(data);
    Tcl_DeleteHashTable(&files->qv_FileTable);
    Tcl_DeleteHashTable(&files->namePool);
    delete files;
}

QvFiles *qv_Files(Tcl_Interp *interp)
{
    if (void *data = Tcl_GetAssocData(interp, filesKey, nullptr))
        return static_cast<QvFiles *>(data);
    QvFiles *files = new QvFiles;
    Tcl_InitHashTable(&files->qv_FileTable, TCL_STRING_KEYS);
    Tcl_InitHashTable(&files->namePool, TCL_STRING_KEYS);
    Tcl_SetAssocData(interp, filesKey, deleteFiles, files);
    return files;
}

const char *qv_InternName(QvFiles &files, const char *name)
{
    int isNew;
    Tcl_HashEntry *e = Tcl_CreateHashEntry(&files.namePool, name, &isNew);
    return static_cast<const char *>(Tcl_GetHashKey(&files.namePool, e));
}

const char *qv_FileTableAdd(QvFiles &files, const char *path)
{
    int isNew;
    const char *name = qv_InternName(files, path);
    Tcl_HashEntry *e = Tcl_CreateHashEntry(&files.qv_FileTable, name, &isNew);
    Tcl_SetHashValue(e, const_cast<char *>(name));
    return name;
}

void qv_FileTableClear(QvFiles &files)
{
    Tcl_DeleteHashTable(&files.qv_FileTable);
    Tcl_InitHashTable(&files.qv_FileTable, TCL_STRING_KEYS);
}

int Qv_ProcessedFiles(ClientData data, Tcl_Interp *interp, int argc, const char *argv[])
{
    bool cfiles = false, all = false;
    if (argc > 1) {
        if (std::strcmp(argv[1], "-cfiles") == 0)
            cfiles = true;
        else if (std::strcmp(argv[1], "-all") == 0)
            all = true;
    }
    Tcl_ResetResult(interp);
    Tcl_HashTable &table = static_cast<QvFiles *>(data)->qv_FileTable;
    Tcl_HashSearch search;
    for (Tcl_HashEntry *e = Tcl_FirstHashEntry(&table, &search); e != nullptr; e = Tcl_NextHashEntry(&search)) {
        const char *key = static_cast<const char *>(Tcl_GetHashKey(&table, e));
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
