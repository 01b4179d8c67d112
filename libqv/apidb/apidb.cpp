// The apidb command: creation, dispatch and every subcommand but info.
#include "apidb/apidb.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "apidb/api.h"
#include "apidb/db.h"
#include "apidb/guards.h"
#include "apidb/ident.h"
#include "apidb/info.h"
#include "apidb/load.h"
#include "apidb/policy.h"
#include "common/file_table.h"

typedef int ApiCmdProc(ApiDB *db, int argc, const char *argv[]);

struct ApiCmd {
    const char *name;
    ApiCmdProc *proc;
};

static ApiCmdProc APIDB_init, APIDB_load, APIDB_calc, APIDB_stats, APIDB_stds, APIDB_hdrs, APIDB_apis,
    APIDB_idents, APIDB_policy, APIDB_debug;

static const ApiCmd apicmd[] = {
    {"init", APIDB_init},     {"load", APIDB_load}, {"calc", APIDB_calc},     {"stats", APIDB_stats},
    {"stds", APIDB_stds},     {"hdrs", APIDB_hdrs}, {"apis", APIDB_apis},     {"idents", APIDB_idents},
    {"info", APIDB_info},     {"policy", APIDB_policy}, {"debug", APIDB_debug},
    {"guards", APIDB_guards}, {"includes", APIDB_includes},
};

static const char *const LOAD_F_USAGE = "apidb load -f <output filename.qve> <input filename.qvs>";

static void appendf(ApiDB *db, const std::string &s)
{
    Tcl_AppendResult(db->interp, s.c_str(), (char *)nullptr);
}

static int APIDB_init(ApiDB *db, int argc, const char *argv[])
{
    if (argc != 1)
        return apiUsage(db, argv[0], "\"");
    initApiDB(db);
    return TCL_OK;
}

// True when the text from the last dot of name is exactly ext.
static bool hasExtension(const char *name, const char *ext)
{
    const char *dot = std::strrchr(name, '.');
    return dot != nullptr && std::strcmp(dot, ext) == 0;
}

// The records a load leaves out, from the words of -keep: "globals"
// keeps the definitions and uses of globals, "idents" every identifier.
// -1 with a message for another word.
static int dropOf(ApiDB *db, const char *list)
{
    int count;
    const char **words;
    if (Tcl_SplitList(db->interp, list, &count, &words) != TCL_OK)
        return -1;
    int drop = APIDB_DROP_IDENTS | APIDB_DROP_GLOBALS;
    for (int i = 0; i < count; i++) {
        if (std::strcmp(words[i], "idents") == 0) {
            drop = 0;
        } else if (std::strcmp(words[i], "globals") == 0) {
            drop &= ~APIDB_DROP_GLOBALS;
        } else {
            Tcl_AppendResult(db->interp, "apidb load: cannot keep '", words[i], "': should be globals or idents",
                             (char *)nullptr);
            drop = -1;
            break;
        }
    }
    Tcl_Free(reinterpret_cast<char *>(words));
    return drop;
}

// load ?-source NAME? ?-keep LIST? ...: the symbol files are about the
// source NAME, a path from the caller's directory; they name files from
// its directory. Without -keep every record is kept; with it, the APIs and
// the identifiers LIST names.
static int APIDB_load(ApiDB *db, int argc, const char *argv[])
{
    const char *source = nullptr, *name = argv[0];
    int drop = 0;
    for (;;) {
        if (argc > 3 && std::strcmp(argv[1], "-source") == 0) {
            source = argv[2];
        } else if (argc > 3 && std::strcmp(argv[1], "-keep") == 0) {
            if ((drop = dropOf(db, argv[2])) < 0)
                return TCL_ERROR;
        } else {
            break;
        }
        argv += 2;
        argc -= 2;
    }
    if (argc < 2)
        return apiUsage(db, name, "([-f <error file>] <symbol file>) | (<symbol file> ...)\"");
    const char *errorFile = nullptr;
    int first = 1;
    if (argv[1][0] == '-') {
        if (std::strcmp(argv[1], "-f") != 0) {
            Tcl_AppendResult(db->interp, "apidb load: unknown option '", argv[1],
                             "' should be apidb load -f <output filename.qve> <input filename.qvs",
                             (char *)nullptr);
            return TCL_ERROR;
        }
        if (argc != 4) {
            Tcl_AppendResult(db->interp, "Wrong No. args: should be \"", LOAD_F_USAGE, "\"", (char *)nullptr);
            return TCL_ERROR;
        }
        if (!hasExtension(argv[2], ".qve") || !hasExtension(argv[3], ".qvs")) {
            Tcl_AppendResult(db->interp, "Wrong args '", argv[2], " and ", argv[3], "' instead of \"",
                             LOAD_F_USAGE, "\"", (char *)nullptr);
            return TCL_ERROR;
        }
        errorFile = argv[2];
        first = 3;
    }
    if (!apiInUse(db, identTab))
        initApiDB(db);
    apiLoadSource(db, source);
    db->drop = drop;
    int ok = loadFiles(db, argv + first, argc - first, errorFile);
    db->drop = 0;
    apiLoadSource(db, nullptr);
    return ok ? TCL_OK : TCL_ERROR;
}

static int APIDB_calc(ApiDB *db, int argc, const char *argv[])
{
    if (argc != 1)
        return apiUsage(db, argv[0], "\"");
    return calc(db) ? TCL_OK : TCL_ERROR;
}

static void appendStats(ApiDB *db, const int *stats)
{
    std::string s;
    for (int i = 0; i < APIDB_NSTATS; i++)
        s += apiFormat("%d ", stats[i]);
    appendf(db, s);
}

static int APIDB_stats(ApiDB *db, int argc, const char *argv[])
{
    if (argc > 2)
        return apiUsage(db, argv[0], " [<file>]\"");
    if (argc == 1) {
        appendStats(db, db->stats);
        return TCL_OK;
    }
    const char *file = apiFindFile(db, argv[1]);
    if (file == nullptr) {
        Tcl_AppendResult(db->interp, "unknown file: ", argv[1], (char *)nullptr);
        return TCL_ERROR;
    }
    Tcl_HashEntry *e = apiFind(db, fileInfoTab, file);
    const FileInfo *fi = e != nullptr ? static_cast<const FileInfo *>(Tcl_GetHashValue(e)) : nullptr;
    if (fi == nullptr) {
        Tcl_AppendResult(db->interp, "no statistics for  file: ", argv[1], (char *)nullptr);
        return TCL_ERROR;
    }
    appendStats(db, fi->stats);
    return TCL_OK;
}

static int APIDB_stds(ApiDB *db, int argc, const char *argv[])
{
    if (argc > 2)
        return apiUsage(db, argv[0], " [<filename>]\"");
    if (argc == 1) {
        if (apiInUse(db, stdTab)) {
            Tcl_HashTable *t = apiTable(db, stdTab);
            Tcl_HashSearch search;
            for (Tcl_HashEntry *e = Tcl_FirstHashEntry(t, &search); e != nullptr; e = Tcl_NextHashEntry(&search)) {
                const StdInfo *s = static_cast<const StdInfo *>(Tcl_GetHashValue(e));
                if (s == nullptr)
                    continue;
                std::string el = apiFormat("%s %d %d %d %d", static_cast<const char *>(Tcl_GetHashKey(t, e)),
                                           s->atUses, s->ctUses, s->atApis, s->ctApis);
                Tcl_AppendElement(db->interp, el.c_str());
            }
        }
        if (db->stats[undefVars] + db->stats[undefFns] > 0) {
            std::string el = apiFormat("None %d %d %d %d", db->stats[undefVarRefs], db->stats[undefFnRefs],
                                       db->stats[undefVars], db->stats[undefFns]);
            Tcl_AppendElement(db->interp, el.c_str());
        }
        return TCL_OK;
    }
    const char *file = apiFindFile(db, argv[1]);
    if (file == nullptr) {
        Tcl_AppendResult(db->interp, "Unknown file: ", argv[1], (char *)nullptr);
        return TCL_ERROR;
    }
    Tcl_HashEntry *e = apiFind(db, fileInfoTab, file);
    if (e == nullptr) {
        Tcl_AppendResult(db->interp, "No file information for ", argv[1], (char *)nullptr);
        return TCL_ERROR;
    }
    const FileInfo *fi = static_cast<const FileInfo *>(Tcl_GetHashValue(e));
    if (fi == nullptr) {
        Tcl_AppendResult(db->interp, "Invalid file information for ", argv[1], (char *)nullptr);
        return TCL_ERROR;
    }
    for (int i = 0; i < fi->stds.count; i++) {
        Tcl_HashEntry *se = *DArrayAt<Tcl_HashEntry *>(&fi->stds, i);
        Tcl_AppendResult(db->interp, static_cast<const char *>(Tcl_GetHashKey(apiTable(db, stdTab), se)), " ",
                         (char *)nullptr);
    }
    return TCL_OK;
}

static int APIDB_hdrs(ApiDB *db, int argc, const char *argv[])
{
    if (argc != 2)
        return apiUsage(db, argv[0], " <std>\"");
    Tcl_HashEntry *e = apiFind(db, stdTab, argv[1]);
    if (e == nullptr) {
        if (std::strcmp(argv[1], "None") == 0) {
            std::string el = apiFormat("<none> %d", db->stats[undefVarRefs] + db->stats[undefFnRefs]);
            Tcl_AppendElement(db->interp, el.c_str());
            return TCL_OK;
        }
        Tcl_AppendResult(db->interp, "Unknown standard: '", argv[1], "'", (char *)nullptr);
        return TCL_ERROR;
    }
    const StdInfo *s = static_cast<const StdInfo *>(Tcl_GetHashValue(e));
    if (s == nullptr) {
        Tcl_AppendResult(db->interp, "cannot find information for standard \"", argv[1], "\"", (char *)nullptr);
        return TCL_ERROR;
    }
    for (int i = 0; i < s->hdrs.count; i++) {
        Tcl_HashEntry *he = *DArrayAt<Tcl_HashEntry *>(&s->hdrs, i);
        const HdrInfo *h = static_cast<const HdrInfo *>(Tcl_GetHashValue(he));
        const char *key = static_cast<const char *>(Tcl_GetHashKey(apiTable(db, hdrTab), he));
        std::string el = apiFormat("%s %d", apiHeaderName(key), h != nullptr ? h->uses : 0);
        Tcl_AppendElement(db->interp, el.c_str());
    }
    return TCL_OK;
}

// apis None: every global used but never defined.
static int undefinedGlobals(ApiDB *db)
{
    if (!apiInUse(db, globalTab))
        return TCL_OK;
    Tcl_HashTable *ids = apiTable(db, identTab);
    Tcl_HashSearch search;
    for (Tcl_HashEntry *e = Tcl_FirstHashEntry(apiTable(db, globalTab), &search); e != nullptr;
         e = Tcl_NextHashEntry(&search)) {
        const GlobalInfo *g = static_cast<const GlobalInfo *>(Tcl_GetHashValue(e));
        if (g == nullptr)
            return TCL_ERROR;
        if (g->defs.count != 0 || g->refs.count == 0)
            continue;
        Tcl_HashEntry *id = static_cast<Tcl_HashEntry *>(Tcl_GetHashKey(apiTable(db, globalTab), e));
        bool fn = DArrayAt<UseEntry>(&g->refs, 0)->kind == 15;
        std::string el = apiFormat("%s%s %u", static_cast<const char *>(Tcl_GetHashKey(ids, id)), fn ? "()" : "",
                                   (unsigned)g->refs.count);
        Tcl_AppendElement(db->interp, el.c_str());
    }
    return TCL_OK;
}

static int APIDB_apis(ApiDB *db, int argc, const char *argv[])
{
    if (argc != 3)
        return apiUsage(db, argv[0], " <std> <hdr>\"");
    std::string key = apiFormat("%s.%s", argv[1], argv[2]);
    Tcl_HashEntry *e = apiFind(db, hdrTab, key.c_str());
    if (e == nullptr) {
        if (std::strcmp(argv[1], "None") == 0)
            return undefinedGlobals(db);
        Tcl_AppendResult(db->interp, "Unknown <std>.<hdr> : \"", key.c_str(), "\"", (char *)nullptr);
        return TCL_ERROR;
    }
    const HdrInfo *h = static_cast<const HdrInfo *>(Tcl_GetHashValue(e));
    if (h == nullptr) {
        Tcl_AppendResult(db->interp, "Cannot find information for header \"", key.c_str(), "\"", (char *)nullptr);
        return TCL_ERROR;
    }
    for (int i = 0; i < h->apis.count; i++) {
        Tcl_HashEntry *ae = *DArrayAt<Tcl_HashEntry *>(&h->apis, i);
        const ApiInfo *a = static_cast<const ApiInfo *>(Tcl_GetHashValue(ae));
        if (a == nullptr)
            continue;
        std::string el = apiFormat("%s%s %u", static_cast<const char *>(Tcl_GetHashKey(apiTable(db, apiTab), ae)),
                                   a->kind == 14 ? "()" : "", (unsigned)a->uses.count);
        Tcl_AppendElement(db->interp, el.c_str());
    }
    return TCL_OK;
}

static int APIDB_idents(ApiDB *db, int argc, const char *argv[])
{
    if (argc != 1)
        return apiUsage(db, argv[0], "\"");
    if (!apiInUse(db, identTab))
        return TCL_OK;
    Tcl_HashTable *t = apiTable(db, identTab);
    Tcl_HashSearch search;
    for (Tcl_HashEntry *e = Tcl_FirstHashEntry(t, &search); e != nullptr; e = Tcl_NextHashEntry(&search))
        Tcl_AppendElement(db->interp, static_cast<const char *>(Tcl_GetHashKey(t, e)));
    return TCL_OK;
}

static int APIDB_policy(ApiDB *db, int argc, const char *argv[])
{
    if (argc != 3)
        return apiUsage(db, argv[0], " (add|del) filename\"");
    int status = TCL_OK;
    if (std::strcmp(argv[1], "add") == 0) {
        if (!policyAdd(db, argv[2]))
            status = TCL_ERROR;
    } else if (std::strcmp(argv[1], "del") == 0) {
        Tcl_HashEntry *e = Tcl_FindHashEntry(apiTable(db, policyTab), argv[2]);
        if (e == nullptr) {
            Tcl_AppendResult(db->interp, "unknown policy \"", argv[2], "\"", (char *)nullptr);
            return TCL_ERROR;
        }
        policyRemove(db, e);
    }
    // Counted from the table, so that adding a path twice or deleting a
    // policy whose add failed cannot make the count drift.
    db->policyCount = policyActive(db);
    return status;
}

static int APIDB_debug(ApiDB *db, int argc, const char *argv[])
{
    if (argc != 2)
        return apiUsage(db, argv[0], " (on|off)\"");
    if (std::strcmp(argv[1], "on") == 0)
        db->debug = 1;
    else if (std::strcmp(argv[1], "off") == 0)
        db->debug = 0;
    return TCL_OK;
}

static void apiDestroy(ApiDB *db)
{
    apiFlush(db);
    freeTabs(db, cmdTab);
    Tcl_DeleteHashTable(&db->fileNames);
    std::free(db->buffer);
    delete db;
}

int APIDB_apidb(ClientData clientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    ApiDB *db = static_cast<ApiDB *>(clientData);
    if (argc < 2) {
        std::string names;
        for (const ApiCmd &c : apicmd) {
            if (!names.empty())
                names += '|';
            names += c.name;
        }
        Tcl_AppendResult(interp, "Wrong No. args: should be \"", argv[0], " (", names.c_str(), ") [<args>]\"",
                         (char *)nullptr);
        return TCL_ERROR;
    }
    Tcl_HashEntry *e = Tcl_FindHashEntry(apiTable(db, cmdTab), argv[1]);
    if (e == nullptr) {
        Tcl_AppendResult(interp, argv[0], ": Invalid subcommand \"", argv[1], "\"", (char *)nullptr);
        return TCL_ERROR;
    }
    db->interp = interp;
    return static_cast<const ApiCmd *>(Tcl_GetHashValue(e))->proc(db, argc - 1, argv + 1);
}

void APIDB_CmdDelete(ClientData clientData)
{
    apiDestroy(static_cast<ApiDB *>(clientData));
}

int APIDB_Init(Tcl_Interp *interp)
{
    ApiDB *db = new (std::nothrow) ApiDB{};
    if (db == nullptr) {
        Tcl_AppendResult(interp, "Cannot allocate memory for API database", (char *)nullptr);
        return TCL_ERROR;
    }
    db->buffer = static_cast<char *>(std::calloc(APIDB_BUFSIZE, 1));
    if (db->buffer == nullptr) {
        delete db;
        Tcl_AppendResult(interp, "Cannot allocate buffer space for API database", (char *)nullptr);
        return TCL_ERROR;
    }
    db->pending.reset(new (std::nothrow) PendingEntry[APIDB_PENDING]);
    if (db->pending == nullptr) {
        std::free(db->buffer);
        delete db;
        Tcl_AppendResult(interp, "Cannot allocate buffer space for API database", (char *)nullptr);
        return TCL_ERROR;
    }
    db->interp = interp;
    db->files = qv_Files(interp);
    apiCharClassInit(db);
    Tcl_InitHashTable(&db->fileNames, TCL_STRING_KEYS);

    apiCreateTable(db, cmdTab);
    for (const ApiCmd &c : apicmd) {
        int isNew;
        Tcl_HashEntry *e = Tcl_CreateHashEntry(apiTable(db, cmdTab), c.name, &isNew);
        if (e == nullptr || !isNew) {
            Tcl_AppendResult(interp,
                             e == nullptr ? "apidb: cannot create cmd hash entry"
                                          : "apidb: found duplicate cmd hash entry",
                             (char *)nullptr);
            apiDestroy(db);
            return TCL_ERROR;
        }
        Tcl_SetHashValue(e, const_cast<ApiCmd *>(&c));
    }
    if (apiKeyTabInit(db) != TCL_OK) {
        apiDestroy(db);
        return TCL_ERROR;
    }
    apiCreateTable(db, policyTab);

    Tcl_CreateCommand(interp, "apidb", APIDB_apidb, db, APIDB_CmdDelete);

    // An empty root names no directory: "/db/quovis.adb" would be a file
    // of the machine's root instead. The check driver reports it.
    const char *root = std::getenv("QUOVIS");
    if (root != nullptr && root[0] != '\0') {
        std::string path = std::string(root) + "/db/quovis.adb";
        if (!loadAnnotations(db, path.c_str()))
            return TCL_ERROR;
    }
    db->policyCount = 0;
    return TCL_OK;
}
