#include "apidb/info.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "apidb/api.h"
#include "apidb/load.h"

static const char *kindLabel(int kind)
{
    if (kind >= 1 && kind <= 8)
        return "Defn.:";
    if (kind >= 9 && kind <= 12)
        return "Decl.:";
    return "Use:";
}

static const char *kindWord(int kind)
{
    switch (kind) {
    case 1:
    case 9:
    case 19:
        return "global variable";
    case 2:
    case 10:
    case 12:
    case 15:
        return "global function";
    case 3:
    case 18:
        return "local variable";
    case 4:
    case 7:
    case 20:
    case 21:
        return "static variable";
    case 5:
    case 16:
        return "macro";
    case 6:
        return "parameterised macro";
    case 8:
    case 11:
    case 17:
        return "static function";
    default:
        return "";
    }
}

// One element of the answer, onto the result as a list: an answer of a
// name used everywhere has as many elements as uses, and a string result
// would hold them twice (its text, then the list the caller reads).
static void infoElement(ApiDB *db, const std::string &s)
{
    Tcl_Obj *result = Tcl_GetObjResult(db->interp);
    if (Tcl_IsShared(result)) {
        result = Tcl_DuplicateObj(result);
        Tcl_SetObjResult(db->interp, result);
    }
    Tcl_ListObjAppendElement(nullptr, result, Tcl_NewStringObj(s.data(), (int)s.size()));
}

// One listed definition, declaration or use.
static void infoAppend(ApiDB *db, int kind, const Position *pos, const char *text)
{
    std::string s = apiFormat("%-6s  %-14s  %6lu  %-20s", kindLabel(kind), pos->fileEntry,
                              (unsigned long)pos->line, kindWord(kind));
    if (text != nullptr) {
        s += '\'';
        s += text;
        s += '\'';
    }
    infoElement(db, s);
}

// The lists of one record; decls and refs are null where it has none.
struct InfoLists {
    const DArray *defs;
    const DArray *decls;
    const DArray *refs;
};

static InfoLists globalLists(const GlobalInfo *g)
{
    return {&g->defs, &g->decls, &g->refs};
}

static InfoLists localLists(const LocalInfo *l)
{
    return {&l->defs, nullptr, &l->refs};
}

// Every entry of a definition or declaration list, with its kind and text.
static void infoDefs(ApiDB *db, const DArray *list)
{
    if (list == nullptr)
        return;
    for (int i = 0; i < list->count; i++) {
        const DefEntry *d = DArrayAt<DefEntry>(list, i);
        infoAppend(db, d->kind, &d->pos, d->text);
    }
}

static void infoAll(ApiDB *db, const InfoLists &r)
{
    infoDefs(db, r.defs);
    infoDefs(db, r.decls);
    if (r.refs != nullptr)
        for (int i = 0; i < r.refs->count; i++) {
            const UseEntry *u = DArrayAt<UseEntry>(r.refs, i);
            infoAppend(db, u->kind, &u->pos, nullptr);
        }
}

// The definition with index idx, every declaration, and the uses bound to
// that definition.
static void infoOne(ApiDB *db, const InfoLists &r, int idx)
{
    if (idx >= 0 && idx < r.defs->count) {
        const DefEntry *d = DArrayAt<DefEntry>(r.defs, idx);
        infoAppend(db, d->kind, &d->pos, d->text);
    } else {
        infoElement(db, "Defn.:  <undefined>");
    }
    infoDefs(db, r.decls);
    if (r.refs != nullptr)
        for (int i = 0; i < r.refs->count; i++) {
            const UseEntry *u = DArrayAt<UseEntry>(r.refs, i);
            if (u->defIndex == idx)
                infoAppend(db, 0, &u->pos, nullptr);
        }
}

static bool at(const Position *pos, const char *file, long line)
{
    return pos->fileEntry == file && pos->line == line;
}

// The definition index that the first entry at file and line belongs to,
// or -1.
static int getInfoIdx(const InfoLists &r, const char *file, long line)
{
    for (int i = 0; i < r.defs->count; i++)
        if (at(&DArrayAt<DefEntry>(r.defs, i)->pos, file, line))
            return i;
    if (r.decls != nullptr)
        for (int i = 0; i < r.decls->count; i++)
            if (at(&DArrayAt<DefEntry>(r.decls, i)->pos, file, line))
                return i;
    if (r.refs != nullptr)
        for (int i = 0; i < r.refs->count; i++) {
            const UseEntry *u = DArrayAt<UseEntry>(r.refs, i);
            if (at(&u->pos, file, line))
                return u->defIndex;
        }
    return -1;
}

static void *recordOf(ApiDB *db, int slot, const void *key, Tcl_HashEntry **entry = nullptr)
{
    Tcl_HashEntry *e = apiFind(db, slot, key);
    if (entry != nullptr)
        *entry = e;
    return e != nullptr ? Tcl_GetHashValue(e) : nullptr;
}

static void infoIdent2(ApiDB *db, Tcl_HashEntry *id)
{
    auto sf = db->staticFiles.find(id);
    if (sf != db->staticFiles.end()) {
        for (const char *file : sf->second.fnFiles) {
            StaticKey key{file, id};
            if (GlobalInfo *g = static_cast<GlobalInfo *>(recordOf(db, statFnTab, &key)))
                infoAll(db, globalLists(g));
        }
        for (const char *file : sf->second.varFiles) {
            StaticKey key{file, id};
            if (LocalInfo *l = static_cast<LocalInfo *>(recordOf(db, statVarTab, &key)))
                infoAll(db, localLists(l));
        }
    }
    if (GlobalInfo *g = static_cast<GlobalInfo *>(recordOf(db, globalTab, id)))
        infoAll(db, globalLists(g));
    if (LocalInfo *l = static_cast<LocalInfo *>(recordOf(db, localTab, id)))
        infoAll(db, localLists(l));
    if (LocalInfo *m = static_cast<LocalInfo *>(recordOf(db, macroTab, id)))
        infoAll(db, localLists(m));
    if (DArray *t = static_cast<DArray *>(recordOf(db, typedefTab, id)))
        infoAll(db, {t, nullptr, nullptr});
}

// Index of the first definition in file, or -1.
static int defInFile(const DArray *defs, const char *file)
{
    for (int i = 0; i < defs->count; i++)
        if (DArrayAt<DefEntry>(defs, i)->pos.fileEntry == file)
            return i;
    return -1;
}

static int invalidInfo(ApiDB *db)
{
    Tcl_AppendResult(db->interp, "invalid info structure", (char *)nullptr);
    return TCL_ERROR;
}

static int infoIdent4(ApiDB *db, const char *name, Tcl_HashEntry *id, const char *fileText, const char *lineText)
{
    long line = apiReadLong(db->spaces, lineText);
    const char *file = apiFindFile(db, fileText);
    if (file == nullptr) {
        Tcl_AppendResult(db->interp, "unknown file: '", fileText, "'", (char *)nullptr);
        return TCL_ERROR;
    }
    StaticKey key{file, id};
    Tcl_HashEntry *fnEntry, *globalEntry, *localEntry;
    GlobalInfo *statFn = static_cast<GlobalInfo *>(recordOf(db, statFnTab, &key, &fnEntry));
    LocalInfo *statVar = static_cast<LocalInfo *>(recordOf(db, statVarTab, &key));
    GlobalInfo *global = static_cast<GlobalInfo *>(recordOf(db, globalTab, id, &globalEntry));
    LocalInfo *local = static_cast<LocalInfo *>(recordOf(db, localTab, id, &localEntry));
    LocalInfo *macro = static_cast<LocalInfo *>(recordOf(db, macroTab, id));
    DArray *typedefs = static_cast<DArray *>(recordOf(db, typedefTab, id));

    // By position: the first record with an entry at that file and line.
    InfoLists candidates[5];
    int n = 0;
    if (statFn != nullptr)
        candidates[n++] = globalLists(statFn);
    if (statVar != nullptr)
        candidates[n++] = localLists(statVar);
    if (global != nullptr)
        candidates[n++] = globalLists(global);
    if (local != nullptr)
        candidates[n++] = localLists(local);
    if (macro != nullptr)
        candidates[n++] = localLists(macro);
    for (int i = 0; i < n; i++) {
        int idx = getInfoIdx(candidates[i], file, line);
        if (idx >= 0) {
            infoOne(db, candidates[i], idx);
            return TCL_OK;
        }
    }
    if (typedefs != nullptr && getInfoIdx({typedefs, nullptr, nullptr}, file, line) >= 0) {
        infoAll(db, {typedefs, nullptr, nullptr});
        return TCL_OK;
    }

    // By file: the definition made in that file.
    if (fnEntry != nullptr) {
        if (statFn == nullptr)
            return invalidInfo(db);
        infoOne(db, globalLists(statFn), 0);
        return TCL_OK;
    }
    if (globalEntry != nullptr && global == nullptr)
        return invalidInfo(db);
    if (global != nullptr && defInFile(&global->defs, file) >= 0) {
        infoOne(db, globalLists(global), 0);
        return TCL_OK;
    }
    if (localEntry != nullptr && local == nullptr)
        return invalidInfo(db);
    if (local != nullptr) {
        int idx = defInFile(&local->defs, file);
        if (idx >= 0) {
            infoOne(db, localLists(local), idx);
            return TCL_OK;
        }
    }
    Tcl_AppendResult(db->interp, "No information for '", name, "'", (char *)nullptr);
    return TCL_ERROR;
}

static int infoApi(ApiDB *db, const char *name)
{
    Tcl_HashEntry *e;
    const ApiInfo *api = static_cast<const ApiInfo *>(recordOf(db, apiTab, name, &e));
    if (e == nullptr) {
        Tcl_AppendResult(db->interp, "unknown identifier: '", name, "'", (char *)nullptr);
        return TCL_ERROR;
    }
    if (api == nullptr) {
        Tcl_AppendResult(db->interp, "no info for identifier '", name, "'", (char *)nullptr);
        return TCL_ERROR;
    }
    std::string s;
    if (api->std != nullptr)
        s = std::string("Defn.:  ") + static_cast<const char *>(Tcl_GetHashKey(apiTable(db, stdTab), api->std));
    infoElement(db, s);
    s.clear();
    if (api->hdr != nullptr)
        s = std::string("Decl:  ") +
            apiHeaderName(static_cast<const char *>(Tcl_GetHashKey(apiTable(db, hdrTab), api->hdr))) + ".h";
    infoElement(db, s);
    for (int i = 0; i < api->uses.count; i++) {
        const ApiUse *u = DArrayAt<ApiUse>(&api->uses, i);
        Position pos{nullptr, u->fileEntry, u->line, 0};
        infoAppend(db, 0, &pos, nullptr);
    }
    return TCL_OK;
}

// info -api NAME: the API's own uses, never those of a program's identifier
// of the same spelling (a local fd beside the member fd of struct pollfd).
int APIDB_info(ApiDB *db, int argc, const char *argv[])
{
    if (argc == 3 && std::strcmp(argv[1], "-api") == 0)
        return apiInUse(db, identTab) ? infoApi(db, argv[2]) : TCL_ERROR;
    if (argc != 2 && argc != 4)
        return apiUsage(db, argv[0], "<ident> [<file> <lineno>]\"");
    if (!apiInUse(db, identTab))
        return TCL_ERROR;
    Tcl_HashEntry *id = apiFind(db, identTab, argv[1]);
    if (id == nullptr)
        return infoApi(db, argv[1]);
    if (argc == 2) {
        infoIdent2(db, id);
        return TCL_OK;
    }
    return infoIdent4(db, argv[1], id, argv[2], argv[3]);
}
