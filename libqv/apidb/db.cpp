#include "apidb/db.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "apidb/api.h"
#include "apidb/ident.h"
#include "apidb/policy.h"
#include "common/file_table.h"

// Key kind and release function of every table slot, in slot order.
struct TabDef {
    int keyType;
    ApiTabRelease *release;
};

static const TabDef tabDefs[APIDB_NTABS] = {
    {TCL_STRING_KEYS, ftf_Generic},  // cmdTab
    {TCL_STRING_KEYS, ftf_Generic},  // keyTab
    {TCL_STRING_KEYS, ftf_Policy},  // policyTab
    {TCL_STRING_KEYS, ftf_Generic},  // seenTab
    {TCL_ONE_WORD_KEYS, ftf_Generic},  // lnumTab
    {TCL_STRING_KEYS, ftf_Generic},  // identTab
    {TCL_STRING_KEYS, ftf_Generic},  // textTab
    {TCL_ONE_WORD_KEYS, ftf_File},  // fileInfoTab
    {(int)(sizeof(Position) / sizeof(int)), ftf_Generic},  // posTab
    {TCL_STRING_KEYS, ftf_Stds},  // stdTab
    {TCL_STRING_KEYS, ftf_Hdrs},  // hdrTab
    {TCL_STRING_KEYS, ftf_Apis},  // apiTab
    {(int)(sizeof(StaticKey) / sizeof(int)), ftf_Globals},  // statFnTab
    {(int)(sizeof(StaticKey) / sizeof(int)), ftf_Locals},  // statVarTab
    {TCL_ONE_WORD_KEYS, ftf_Globals},  // globalTab
    {TCL_ONE_WORD_KEYS, ftf_Locals},  // localTab
    {TCL_ONE_WORD_KEYS, ftf_Locals},  // macroTab
    {TCL_ONE_WORD_KEYS, ftf_TypeDefs},  // typedefTab
};

Tcl_HashEntry *apiFind(ApiDB *db, int slot, const void *key)
{
    if (!apiInUse(db, slot))
        return nullptr;
    return Tcl_FindHashEntry(apiTable(db, slot), static_cast<const char *>(key));
}

void apiCreateTable(ApiDB *db, int slot)
{
    ApiTable *t = &db->tables[slot];
    if (t->inUse)
        t->release(db, &t->table);
    Tcl_InitHashTable(&t->table, tabDefs[slot].keyType);
    t->release = tabDefs[slot].release;
    t->inUse = 1;
}

void freeTabs(ApiDB *db, int firstSlot)
{
    for (int slot = firstSlot; slot < APIDB_NTABS; slot++) {
        ApiTable *t = &db->tables[slot];
        if (t->inUse) {
            t->release = tabDefs[slot].release;
            t->release(db, &t->table);
            t->inUse = 0;
        }
    }
}

// Writes a batch of uses into their lists, which double as they grow;
// *failed is set for a use that found no room.
static void writeUses(PendingEntry *p, size_t count, bool *failed)
{
    for (PendingEntry *end = p + count; p < end; p++) {
        DArray *list = p->list;
        size_t size = (size_t)list->elementSize;
        if (list->count == list->capacity) {
            if (list->growBy < list->capacity)
                list->growBy = list->capacity;
            if (!DArrayResize(list)) {
                *failed = true;
                continue;
            }
        }
        // One copy of constant size per entry kind, where DArrayAddElement
        // would copy by the size it holds.
        if (size == sizeof(UseEntry))
            std::memcpy(list->next, p->bytes, sizeof(UseEntry));
        else
            std::memcpy(list->next, p->bytes, sizeof(ApiUse));
        list->next += size;
        list->count++;
    }
}

void apiPendingFull(ApiDB *db)
{
    writeUses(db->pending.get(), db->pendingCount, &db->writeFailed);
    db->pendingCount = 0;
}

int apiFlush(ApiDB *db)
{
    apiPendingFull(db);
    int ok = !db->writeFailed;
    db->writeFailed = false;
    return ok;
}

void initApiDB(ApiDB *db)
{
    // Nothing may stay pending for lists about to go.
    apiFlush(db);
    freeTabs(db, identTab);
    for (int slot = identTab; slot < APIDB_NTABS; slot++)
        apiCreateTable(db, slot);
    db->staticFiles.clear();
    db->useNotes.clear();
    db->inclusions.clear();
    strTabClear(db->guardTexts);
    arenaClear(db->guardArena);
    apiNamesClear(&db->names);
    std::memset(db->stats, 0, sizeof db->stats);
    db->stats[undefVars] = -1;
    db->stats[undefFns] = -1;
    db->debug = 0;
}

const char *apiEnterFile(ApiDB *db, const char *name)
{
    const char *interned = qv_FileTableAdd(*db->files, name);
    int isNew;
    Tcl_HashEntry *e = Tcl_CreateHashEntry(&db->fileNames, interned, &isNew);
    if (isNew)
        Tcl_SetHashValue(e, const_cast<char *>(interned));
    return interned;
}

const char *apiFindFile(ApiDB *db, const char *name)
{
    Tcl_HashEntry *e = Tcl_FindHashEntry(&db->fileNames, name);
    if (e != nullptr)
        return static_cast<const char *>(Tcl_GetHashValue(e));
    if (Tcl_FindHashEntry(&db->files->qv_FileTable, name) == nullptr)
        return nullptr;
    return qv_InternName(*db->files, name);
}

FileInfo *createFileInfo()
{
    FileInfo *fi = static_cast<FileInfo *>(std::calloc(1, sizeof(FileInfo)));
    if (fi == nullptr)
        return nullptr;
    if (!DArrayInit(&fi->stds, sizeof(Tcl_HashEntry *), 4, 4)) {
        std::free(fi);
        return nullptr;
    }
    if (!DArrayInit(&fi->hdrs, sizeof(Tcl_HashEntry *), 8, 8)) {
        DArrayFree(&fi->stds);
        std::free(fi);
        return nullptr;
    }
    return fi;
}

void freeFileInfo(FileInfo *fi)
{
    if (fi == nullptr)
        return;
    DArrayFree(&fi->stds);
    DArrayFree(&fi->hdrs);
    std::free(fi);
}

void ftf_Generic(ApiDB *, Tcl_HashTable *table)
{
    Tcl_DeleteHashTable(table);
}

void ftf_File(ApiDB *, Tcl_HashTable *table)
{
    Tcl_HashSearch search;
    for (Tcl_HashEntry *e = Tcl_FirstHashEntry(table, &search); e != nullptr; e = Tcl_NextHashEntry(&search))
        freeFileInfo(static_cast<FileInfo *>(Tcl_GetHashValue(e)));
    Tcl_DeleteHashTable(table);
}

static std::string vformat(const char *fmt, va_list ap)
{
    va_list copy;
    va_copy(copy, ap);
    char small[256];
    int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0)
        return std::string();
    if ((size_t)n < sizeof small)
        return std::string(small, (size_t)n);
    std::string out((size_t)n, '\0');
    std::vsnprintf(out.data(), (size_t)n + 1, fmt, ap);
    return out;
}

std::string apiFormat(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::string s = vformat(fmt, ap);
    va_end(ap);
    return s;
}

void apiWarn(ApiDB *db, const char *fmt, ...)
{
    if (!db->debug)
        return;
    va_list ap;
    va_start(ap, fmt);
    std::string s = vformat(fmt, ap);
    va_end(ap);
    Tcl_AppendElement(db->interp, s.c_str());
}

int apiUsage(ApiDB *db, const char *name, const char *suffix)
{
    Tcl_AppendResult(db->interp, "Wrong No. args: should be \"", "apidb ", name, suffix, (char *)nullptr);
    return TCL_ERROR;
}
