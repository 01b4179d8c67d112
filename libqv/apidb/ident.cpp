#include "apidb/ident.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "apidb/load.h"

static void identMsg(ApiDB *db, const ApiName *name, const char *msg)
{
    Tcl_AppendResult(db->interp, "Identifier '", name->text, "': ", msg, (char *)nullptr);
}

static Tcl_HashEntry *entryOf(Tcl_HashTable *table, const void *key, int *isNew)
{
    return Tcl_CreateHashEntry(table, static_cast<const char *>(key), isNew);
}

int seenNew(ApiDB *db, ApiName *name)
{
    if (name->seenIn == db->fileSerial)
        return 0;
    name->seenIn = db->fileSerial;
    return 1;
}

// Declarations, macro definitions and type definitions are recorded once
// per position.
static int newPosition(ApiDB *db, const Position *pos)
{
    int isNew;
    entryOf(apiTable(db, posTab), pos, &isNew);
    return isNew;
}

// The identity of a name: its identTab entry, created at the first line
// that names it as an identifier. Sets pos->ident.
static Tcl_HashEntry *identOf(ApiDB *db, ApiName *name, Position *pos)
{
    if (name->ident == nullptr) {
        int isNew;
        name->ident = Tcl_CreateHashEntry(apiTable(db, identTab), name->text, &isNew);
        if (name->ident == nullptr) {
            identMsg(db, name, "unable to create hash key");
            return nullptr;
        }
    }
    pos->ident = name->ident;
    return name->ident;
}

// Identity and class entry: sets pos->ident to the identTab entry.
static Tcl_HashEntry *addIdent(ApiDB *db, int table, ApiName *name, Position *pos, int *isNew)
{
    Tcl_HashEntry *id = identOf(db, name, pos);
    if (id == nullptr)
        return nullptr;
    Tcl_HashEntry *e = entryOf(apiTable(db, table), id, isNew);
    if (e == nullptr)
        identMsg(db, name, "unable to create hash key");
    return e;
}

static GlobalInfo *createGlobal(ApiDB *db, const ApiName *name, Tcl_HashEntry *entry)
{
    GlobalInfo *g = static_cast<GlobalInfo *>(std::calloc(1, sizeof(GlobalInfo)));
    const char *msg = nullptr;
    if (g == nullptr)
        msg = "unable to allocate memory";
    else if (!DArrayInit(&g->defs, sizeof(DefEntry), 1, 1))
        msg = "unable to allocate definition array";
    else if (!DArrayInit(&g->decls, sizeof(DefEntry), 1, 1))
        msg = "unable to allocate declaration array";
    else if (!DArrayInit(&g->refs, sizeof(UseEntry), 2, 2))
        msg = "unable to allocate reference array";
    if (msg != nullptr) {
        if (g != nullptr) {
            std::free(g->defs.data);
            std::free(g->decls.data);
            std::free(g);
        }
        identMsg(db, name, msg);
        return nullptr;
    }
    Tcl_SetHashValue(entry, g);
    return g;
}

static LocalInfo *createLocalSized(ApiDB *db, const ApiName *name, Tcl_HashEntry *entry, int defSize)
{
    LocalInfo *l = static_cast<LocalInfo *>(std::calloc(1, sizeof(LocalInfo)));
    const char *msg = nullptr;
    if (l == nullptr)
        msg = "unable to allocate memory";
    else if (!DArrayInit(&l->defs, sizeof(DefEntry), defSize, defSize))
        msg = "unable to allocate definition array";
    else if (!DArrayInit(&l->refs, sizeof(UseEntry), 2, 2))
        msg = "unable to allocate reference array";
    if (msg != nullptr) {
        if (l != nullptr) {
            std::free(l->defs.data);
            std::free(l);
        }
        identMsg(db, name, msg);
        return nullptr;
    }
    Tcl_SetHashValue(entry, l);
    return l;
}

static LocalInfo *createLocal(ApiDB *db, const ApiName *name, Tcl_HashEntry *entry)
{
    return createLocalSized(db, name, entry, 1);
}

static LocalInfo *createMacro(ApiDB *db, const ApiName *name, Tcl_HashEntry *entry)
{
    return createLocalSized(db, name, entry, 2);
}

static GlobalInfo *addGlobalID(ApiDB *db, ApiName *name, Position *pos)
{
    if (name->global != nullptr) {
        pos->ident = name->ident;
        return name->global;
    }
    int isNew;
    Tcl_HashEntry *e = addIdent(db, globalTab, name, pos, &isNew);
    if (e == nullptr)
        return nullptr;
    GlobalInfo *g = static_cast<GlobalInfo *>(Tcl_GetHashValue(e));
    name->global = (isNew || g == nullptr) ? createGlobal(db, name, e) : g;
    return name->global;
}

static LocalInfo *addMacroID(ApiDB *db, ApiName *name, Position *pos)
{
    if (name->macro != nullptr) {
        pos->ident = name->ident;
        return name->macro;
    }
    int isNew;
    Tcl_HashEntry *e = addIdent(db, macroTab, name, pos, &isNew);
    if (e == nullptr)
        return nullptr;
    LocalInfo *m = static_cast<LocalInfo *>(Tcl_GetHashValue(e));
    name->macro = (isNew || m == nullptr) ? createMacro(db, name, e) : m;
    return name->macro;
}

// The textTab copy of a rest text: each distinct text is stored once.
static const char *internText(ApiDB *db, const char *rest)
{
    int isNew;
    Tcl_HashEntry *e = Tcl_CreateHashEntry(apiTable(db, textTab), rest, &isNew);
    return static_cast<const char *>(Tcl_GetHashKey(apiTable(db, textTab), e));
}

static int addDef(ApiDB *db, DArray *list, const char *rest, int kind, const Position *pos)
{
    DefEntry d;
    d.kind = kind;
    d.text = rest != nullptr ? internText(db, rest) : nullptr;
    d.pos = *pos;
    return apiAddNow(list, d);
}

static int addUse(ApiDB *db, DArray *list, int kind, const Position *pos, int defIndex)
{
    UseEntry u;
    u.kind = kind;
    u.pos = *pos;
    u.defIndex = defIndex;
    apiAddLater(db, list, u);
    return 1;
}

// A new static record, noted under its name for the one-word info listing.
static Tcl_HashEntry *createStatic(ApiDB *db, const ApiName *name, Tcl_HashEntry *e, const Position *pos,
                                   int table)
{
    StaticFiles &files = db->staticFiles[pos->ident];
    if (table == statFnTab) {
        if (createGlobal(db, name, e) == nullptr)
            return nullptr;
        files.fnFiles.push_back(pos->fileEntry);
    } else {
        if (createLocal(db, name, e) == nullptr)
            return nullptr;
        files.varFiles.push_back(pos->fileEntry);
    }
    return e;
}

// The shortcut of a name to its static record in statFnTab or statVarTab.
static Tcl_HashEntry **staticShortcut(ApiName *name, int table, const char ***file)
{
    if (table == statFnTab) {
        *file = &name->statFnFile;
        return &name->statFn;
    }
    *file = &name->statVarFile;
    return &name->statVar;
}

// Static record of (file of the position, identifier) in statFnTab or
// statVarTab, created if new.
static Tcl_HashEntry *addStaticID(ApiDB *db, ApiName *name, Position *pos, int table)
{
    const char **file;
    Tcl_HashEntry **shortcut = staticShortcut(name, table, &file);
    if (*shortcut != nullptr && *file == pos->fileEntry) {
        pos->ident = name->ident;
        return *shortcut;
    }
    Tcl_HashEntry *id = identOf(db, name, pos);
    if (id == nullptr)
        return nullptr;
    StaticKey key{pos->fileEntry, id};
    int isNew;
    Tcl_HashEntry *e = entryOf(apiTable(db, table), &key, &isNew);
    if (e == nullptr) {
        identMsg(db, name, "unable to create hash key");
        return nullptr;
    }
    if ((isNew || Tcl_GetHashValue(e) == nullptr) && createStatic(db, name, e, pos, table) == nullptr)
        return nullptr;
    *shortcut = e;
    *file = pos->fileEntry;
    return e;
}

// The static record a use refers to; the name must be known already.
static Tcl_HashEntry *lookupStatic(ApiDB *db, ApiName *name, Position *pos, int table)
{
    if (name->ident == nullptr) {
        identMsg(db, name, "unable to find identifier hash key");
        return nullptr;
    }
    const char **file;
    Tcl_HashEntry **shortcut = staticShortcut(name, table, &file);
    if (*shortcut != nullptr && *file == pos->fileEntry) {
        pos->ident = name->ident;
        return *shortcut;
    }
    pos->ident = name->ident;
    StaticKey key{pos->fileEntry, name->ident};
    Tcl_HashEntry *e = Tcl_FindHashEntry(apiTable(db, table), reinterpret_cast<const char *>(&key));
    if (e != nullptr && Tcl_GetHashValue(e) != nullptr) {
        *shortcut = e;
        *file = pos->fileEntry;
        return e;
    }
    apiWarn(db, "%s(%lu): '%s' has not been defined/declared", pos->fileEntry, (unsigned long)pos->line,
            name->text);
    return addStaticID(db, name, pos, table);
}

int addGlobalDef(ApiDB *db, ApiName *name, Position *pos, int kind, const char *rest)
{
    GlobalInfo *g = addGlobalID(db, name, pos);
    if (g == nullptr || addDef(db, &g->defs, rest, kind, pos) < 0)
        return 0;
    int s = kind == 1 ? varDefs : fnDefs;
    db->stats[s]++;
    db->curFile->stats[s]++;
    return 1;
}

int addGlobalDecl(ApiDB *db, ApiName *name, Position *pos, int kind, const char *rest)
{
    GlobalInfo *g = addGlobalID(db, name, pos);
    if (g == nullptr)
        return 0;
    if (newPosition(db, pos) && addDef(db, &g->decls, rest, kind, pos) < 0)
        return 0;
    return 1;
}

int addGlobalUse(ApiDB *db, ApiName *name, Position *pos, int kind)
{
    GlobalInfo *g = addGlobalID(db, name, pos);
    if (g == nullptr)
        return 0;
    if (addUse(db, &g->refs, kind, pos, 0) < 0)
        return 0;
    int s = kind == 19 ? varRefNew : fnRefNew;
    // The list may still miss uses that are pending: the name tells
    // whether this is the global's first use.
    if (!name->globalUsed) {
        name->globalUsed = true;
        db->stats[s]++;
    }
    if (seenNew(db, name))
        db->curFile->stats[s]++;
    db->stats[s + 7]++;
    db->curFile->stats[s + 7]++;
    return 1;
}

// Binds a local number to a definition for the rest of the symbol file;
// the first binding of a number wins.
static int addLocalNum(ApiDB *db, const ApiName *name, long number, Tcl_HashEntry *localEntry, int defIndex)
{
    int isNew;
    LocalNum *e = localNumEntry(&db->lnums, number, &isNew);
    if (e == nullptr) {
        Tcl_SetResult(db->interp, const_cast<char *>("unable to hash value"), TCL_STATIC);
        return 0;
    }
    if (!isNew) {
        apiWarn(db, "Identifier '%s': symbol multiply defined", name->text);
        return 1;
    }
    LocalBinding *b = static_cast<LocalBinding *>(std::malloc(sizeof(LocalBinding)));
    if (b == nullptr) {
        apiWarn(db, "Identifier '%s': unable to retrieve information", name->text);
        return 1;
    }
    b->local = localEntry;
    b->defIndex = defIndex;
    e->binding = b;
    return 1;
}

int addLocalDef(ApiDB *db, ApiName *name, Position *pos, char *rest)
{
    char *numText = rest != nullptr ? qv_strtok(db, rest, 1) : nullptr;
    if (numText == nullptr) {
        Tcl_AppendResult(db->interp, "invalid auto defn.", (char *)nullptr);
        return 0;
    }
    long number = apiReadLong(db->spaces, numText);
    char *text = qv_strtok(db, nullptr, 0);
    if (name->local == nullptr) {
        int isNew;
        Tcl_HashEntry *e = addIdent(db, localTab, name, pos, &isNew);
        if (e == nullptr)
            return 0;
        LocalInfo *l = static_cast<LocalInfo *>(Tcl_GetHashValue(e));
        if (isNew || l == nullptr)
            l = createLocal(db, name, e);
        if (l == nullptr)
            return 0;
        name->local = l;
        name->localEntry = e;
    } else {
        pos->ident = name->ident;
    }
    int n = addDef(db, &name->local->defs, text, 3, pos);
    if (n < 0)
        return 0;
    return addLocalNum(db, name, number, name->localEntry, n - 1);
}

int addLocalUse(ApiDB *db, const char *number, Position *pos)
{
    long value = apiReadLong(db->spaces, number);
    const LocalNum *e = localNumFind(&db->lnums, value);
    const char *msg = nullptr;
    LocalBinding *b = nullptr;
    LocalInfo *l = nullptr;
    if (e == nullptr)
        msg = "Attempt to use undefined local variable";
    else if ((b = e->binding) == nullptr)
        msg = "Unable to retrieve local variable info";
    else if (b->local == nullptr || (l = static_cast<LocalInfo *>(Tcl_GetHashValue(b->local))) == nullptr)
        msg = "Unable to retrieve variable info";
    if (msg != nullptr) {
        apiWarn(db, "%s(%lu): %s", pos->fileEntry, (unsigned long)pos->line, msg);
        return 1;
    }
    addUse(db, &l->refs, 18, pos, b->defIndex);
    return 1;
}

int addStatVarDef(ApiDB *db, ApiName *name, Position *pos, int kind, const char *rest)
{
    Tcl_HashEntry *e = addStaticID(db, name, pos, statVarTab);
    if (e == nullptr)
        return 0;
    LocalInfo *l = static_cast<LocalInfo *>(Tcl_GetHashValue(e));
    return addDef(db, &l->defs, rest, kind, pos) < 0 ? 0 : 1;
}

int addStatVarUse(ApiDB *db, ApiName *name, Position *pos, int kind)
{
    Tcl_HashEntry *e = lookupStatic(db, name, pos, statVarTab);
    if (e == nullptr)
        return 0;
    LocalInfo *l = static_cast<LocalInfo *>(Tcl_GetHashValue(e));
    // -1 while the static has no definition yet.
    return addUse(db, &l->refs, kind, pos, l->defs.count - 1) < 0 ? 0 : 1;
}

int addStatFnDef(ApiDB *db, ApiName *name, Position *pos, const char *rest)
{
    Tcl_HashEntry *e = addStaticID(db, name, pos, statFnTab);
    if (e == nullptr)
        return 0;
    GlobalInfo *g = static_cast<GlobalInfo *>(Tcl_GetHashValue(e));
    return addDef(db, &g->defs, rest, 8, pos) < 0 ? 0 : 1;
}

int addStatFnDecl(ApiDB *db, ApiName *name, Position *pos, const char *rest)
{
    Tcl_HashEntry *e = addStaticID(db, name, pos, statFnTab);
    if (e == nullptr)
        return 0;
    GlobalInfo *g = static_cast<GlobalInfo *>(Tcl_GetHashValue(e));
    return addDef(db, &g->decls, rest, 11, pos) < 0 ? 0 : 1;
}

int addStatFnUse(ApiDB *db, ApiName *name, Position *pos)
{
    Tcl_HashEntry *e = lookupStatic(db, name, pos, statFnTab);
    if (e == nullptr)
        return 0;
    GlobalInfo *g = static_cast<GlobalInfo *>(Tcl_GetHashValue(e));
    return addUse(db, &g->refs, 17, pos, 0) < 0 ? 0 : 1;
}

int addMacroDef(ApiDB *db, ApiName *name, Position *pos, int kind)
{
    LocalInfo *m = addMacroID(db, name, pos);
    if (m == nullptr)
        return 0;
    if (!newPosition(db, pos))
        return 1;
    if (addDef(db, &m->defs, nullptr, kind, pos) < 0)
        return 0;
    db->stats[fnDefs]++;
    return 1;
}

int addMacroUse(ApiDB *db, ApiName *name, Position *pos)
{
    LocalInfo *m = addMacroID(db, name, pos);
    if (m == nullptr)
        return 0;
    int defIndex = m->defs.count > 0 ? m->defs.count - 1 : 0;
    if (addUse(db, &m->refs, 16, pos, defIndex) < 0)
        return 0;
    if (seenNew(db, name))
        db->curFile->stats[fnRefNew]++;
    db->stats[fnRefNew]++;
    db->stats[fnRefs]++;
    db->curFile->stats[fnRefs]++;
    return 1;
}

int addTypeDef(ApiDB *db, ApiName *name, Position *pos, int kind, const char *rest)
{
    if (name->typedefs == nullptr) {
        int isNew;
        Tcl_HashEntry *e = addIdent(db, typedefTab, name, pos, &isNew);
        if (e == nullptr)
            return 0;
        DArray *defs = static_cast<DArray *>(Tcl_GetHashValue(e));
        if (isNew) {
            defs = DArrayCreate(sizeof(DefEntry), 1, 1);
            if (defs == nullptr) {
                identMsg(db, name, "unable to allocate memory");
                return 0;
            }
            Tcl_SetHashValue(e, defs);
        } else if (defs == nullptr) {
            identMsg(db, name, "unable to create hash key");
            return 0;
        }
        name->typedefs = defs;
        name->typedefEntry = e;
    }
    pos->ident = name->typedefEntry;
    if (newPosition(db, pos) && addDef(db, name->typedefs, rest, kind, pos) < 0)
        return 0;
    return 1;
}

int calc(ApiDB *db)
{
    Tcl_HashTable *t = apiTable(db, globalTab);
    if (!apiInUse(db, globalTab) || t->numEntries == 0) {
        Tcl_AppendResult(db->interp, "No statistics available", (char *)nullptr);
        return 0;
    }
    db->stats[undefVars] = db->stats[undefFns] = 0;
    db->stats[undefVarRefs] = db->stats[undefFnRefs] = 0;
    Tcl_HashSearch search;
    for (Tcl_HashEntry *e = Tcl_FirstHashEntry(t, &search); e != nullptr; e = Tcl_NextHashEntry(&search)) {
        GlobalInfo *g = static_cast<GlobalInfo *>(Tcl_GetHashValue(e));
        if (g == nullptr) {
            db->stats[undefVars] = db->stats[undefFns] = -1;
            Tcl_AppendResult(db->interp, "No statistics available", (char *)nullptr);
            return 0;
        }
        if (g->defs.count != 0 || g->refs.count == 0)
            continue;
        if (DArrayAt<UseEntry>(&g->refs, 0)->kind == 15) {
            db->stats[undefFns]++;
            db->stats[undefFnRefs] += g->refs.count;
        } else {
            db->stats[undefVars]++;
            db->stats[undefVarRefs] += g->refs.count;
        }
    }
    return 1;
}

void ftf_Globals(ApiDB *, Tcl_HashTable *table)
{
    Tcl_HashSearch search;
    for (Tcl_HashEntry *e = Tcl_FirstHashEntry(table, &search); e != nullptr; e = Tcl_NextHashEntry(&search)) {
        GlobalInfo *g = static_cast<GlobalInfo *>(Tcl_GetHashValue(e));
        if (g == nullptr)
            continue;
        DArrayFree(&g->defs);
        DArrayFree(&g->decls);
        DArrayFree(&g->refs);
        std::free(g);
    }
    Tcl_DeleteHashTable(table);
}

void ftf_Locals(ApiDB *, Tcl_HashTable *table)
{
    Tcl_HashSearch search;
    for (Tcl_HashEntry *e = Tcl_FirstHashEntry(table, &search); e != nullptr; e = Tcl_NextHashEntry(&search)) {
        LocalInfo *l = static_cast<LocalInfo *>(Tcl_GetHashValue(e));
        if (l == nullptr)
            continue;
        DArrayFree(&l->defs);
        DArrayFree(&l->refs);
        std::free(l);
    }
    Tcl_DeleteHashTable(table);
}

void ftf_TypeDefs(ApiDB *, Tcl_HashTable *table)
{
    Tcl_HashSearch search;
    for (Tcl_HashEntry *e = Tcl_FirstHashEntry(table, &search); e != nullptr; e = Tcl_NextHashEntry(&search))
        DArrayDestroy(static_cast<DArray *>(Tcl_GetHashValue(e)));
    Tcl_DeleteHashTable(table);
}
