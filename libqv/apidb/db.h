// The API database object behind the apidb command: its tables, the records
// the tables hold, and the reset that empties the per-load part.
#ifndef QV_APIDB_DB_H
#define QV_APIDB_DB_H

#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <tcl.h>

#include "apidb/lnums.h"
#include "apidb/names.h"
#include "common/darray.h"

// Line buffer of the loader and of the policy reader: reads take at most
// one byte less than this.
enum { APIDB_BUFSIZE = 2048 };

// Where a definition, declaration or use occurs. Used whole as a hash key,
// so it must stay free of padding.
struct Position {
    Tcl_HashEntry *ident;   // identTab entry (typedefTab entry for type definitions), or null
    const char *fileEntry;  // interned file name, as qv_FileTableAdd answers it
    long line;
    long column;
};
static_assert(sizeof(Position) == 2 * sizeof(void *) + 2 * sizeof(long));
static_assert(sizeof(Position) % sizeof(int) == 0);

// Key of the per-file static tables.
struct StaticKey {
    const char *file;
    Tcl_HashEntry *ident;
};
static_assert(sizeof(StaticKey) % sizeof(int) == 0);

// The 20 statistics, global and per symbol file.
enum {
    apiAtNew = 0,
    apiCtNew = 1,
    varRefNew = 2,
    fnRefNew = 3,
    apiAtUses = 7,
    apiCtUses = 8,
    varRefs = 9,
    fnRefs = 10,
    varDefs = 14,
    fnDefs = 15,
    undefVars = 16,
    undefFns = 17,
    undefVarRefs = 18,
    undefFnRefs = 19,
    APIDB_NSTATS = 20
};

struct FileInfo {
    DArray stds;  // stdTab entries, each once, in order of first use
    DArray hdrs;  // hdrTab entries, likewise
    int stats[APIDB_NSTATS];
};

// Table slots; release and listing walk them in this order.
enum {
    cmdTab,
    keyTab,
    policyTab,
    seenTab,  // never in use: each name notes the file it was last seen in (ApiName::seenIn)
    lnumTab,  // never in use: the numbers are in ApiDB::lnums
    identTab,
    textTab,
    fileInfoTab,
    posTab,
    stdTab,
    hdrTab,
    apiTab,
    statFnTab,
    statVarTab,
    globalTab,
    localTab,
    macroTab,
    typedefTab,
    APIDB_NTABS
};

struct ApiDB;
struct SplitFile;
typedef void ApiTabRelease(ApiDB *db, Tcl_HashTable *table);

struct ApiTable {
    int inUse;
    Tcl_HashTable table;
    ApiTabRelease *release;
};

// Files under which statics of one name exist, in order of creation; lets
// the one-word info form list them without walking the static tables.
struct StaticFiles {
    std::vector<const char *> fnFiles;
    std::vector<const char *> varFiles;
};

// A use on its way into a list of uses (refs of a record, uses of an
// API). The loader files the uses of its lines here, in line order, and
// writes them into their lists in batches: written one by one between the
// lines, each use would wait on the tail of one of thousands of lists,
// while a batch keeps many of them in flight.
struct PendingEntry {
    DArray *list;
    alignas(8) char bytes[40];  // a UseEntry or an ApiUse
};
enum { APIDB_PENDING = 1 << 12 };

// What the checker said of an API use's branch (guards.h). The texts are
// the database's own (ApiDB::guardTexts).
struct ApiUseNote {
    const char *name;
    const char *file;  // interned as Position::fileEntry
    long line;
    const char *note;
};

// A system header the program includes, with its branch's condition.
struct ApiInclusion {
    const char *header;
    const char *file;
    long line;
    const char *cond;
};

// What a load leaves out of the identifier lines (apidb load -keep); zero
// keeps everything. The standards, headers and APIs, with their uses, notes
// and inclusions, are always kept: a report that prints no cross reference
// needs no record of a local, static, macro or type, and one that lists no
// undefined globals no record of a global either.
enum {
    APIDB_DROP_IDENTS = 1,   // every identifier record but the globals'
    APIDB_DROP_GLOBALS = 2,  // global definitions and uses
};

// White space as isspace sees it under the current locale, from a table:
// the loader tokenizes every byte of every symbol file. 1 marks white
// space, 2 the string terminator.
struct ApiSpaces {
    unsigned char of[256];
};

struct QvFiles;

struct ApiDB {
    // The interpreter's processed-file table and names, shared with msgdb.
    QvFiles *files;
    int debug;
    int policyCount;
    int drop;  // APIDB_DROP_*, for the load in progress
    Tcl_Interp *interp;
    char *buffer;
    FileInfo *curFile;
    int stats[APIDB_NSTATS];
    ApiTable tables[APIDB_NTABS];
    // Every file name the database entered into qv_FileTable. The message
    // database's reset empties that table; names looked up here stay known.
    Tcl_HashTable fileNames;
    std::unordered_map<Tcl_HashEntry *, StaticFiles> staticFiles;
    // Shortcuts of the names loaded since the last reset.
    ApiNames names;
    // The local numbers of the symbol file being loaded.
    LocalNums lnums;
    // Uses not yet written into their lists.
    std::unique_ptr<PendingEntry[]> pending;
    size_t pendingCount;
    bool writeFailed;  // a list of uses could not grow
    // Serial of the symbol file being loaded, counted over the database's life.
    uint64_t fileSerial;
    // The blocks a load of one file reads and splits it into, kept for
    // the next: the report loads its files one at a time.
    std::unique_ptr<SplitFile> single;
    // Since the last reset, in load order.
    // (Chunked: a vector's doubling would leave up to half its room unused.)
    std::deque<ApiUseNote> useNotes;
    std::deque<ApiInclusion> inclusions;
    // The texts of the notes and inclusions, each stored once: uses and
    // inclusions share names, headers and conditions over the files.
    StrTable<> guardTexts{{}, 0, 256};
    Arena guardArena{{}, 1 << 16};

    // The loader's white-space table, read again at every load (never
    // while its workers run: they read it), and qv_strtok's cursor.
    ApiSpaces spaces;
    char *tokenCursor;
    // Consecutive lines of a symbol file mostly name one file: the last one
    // of the load in progress (nothing can empty qv_FileTable while a load
    // runs).
    std::string lastFileText;
    const char *lastFileEntry;
    // The directory of the source the load is about: the symbol file names
    // files from there.
    std::string loadDir;
};

// Records of the identifier tables.
struct DefEntry {
    int kind;
    const char *text;  // textTab key, or null
    Position pos;
};

// defIndex sits beside kind, not after pos, so that an entry takes 40
// bytes and not 48: symbol files hold mostly uses.
struct UseEntry {
    int kind;
    int defIndex;
    Position pos;
};

// Pending uses are told apart by their size.
// A use of an API: all its listing shows of the place. (Column and
// identity, which a Position adds, are no API use's.)
struct ApiUse {
    const char *fileEntry;
    long line;
};

static_assert(sizeof(UseEntry) == sizeof(PendingEntry::bytes) && sizeof(ApiUse) < sizeof(UseEntry));

struct GlobalInfo {
    DArray defs;
    DArray decls;
    DArray refs;
};

struct LocalInfo {
    DArray defs;
    DArray refs;
};

struct LocalBinding {
    Tcl_HashEntry *local;
    int defIndex;
};

// Records of standards, headers and APIs.
struct ApiInfo {
    int kind;
    DArray uses;  // ApiUse
    Tcl_HashEntry *std;
    Tcl_HashEntry *hdr;
};

struct StdInfo {
    int atUses;
    int ctUses;
    int atApis;
    int ctApis;
    DArray hdrs;  // hdrTab entries in order of creation
    uint64_t listedIn;  // serial of the last symbol file whose FileInfo lists it
};

struct HdrInfo {
    int uses;
    DArray apis;  // apiTab entries in order of creation
    uint64_t listedIn;  // as for StdInfo
};

inline Tcl_HashTable *apiTable(ApiDB *db, int slot)
{
    return &db->tables[slot].table;
}

inline bool apiInUse(const ApiDB *db, int slot)
{
    return db->tables[slot].inUse != 0;
}

// Appends to a list of definitions or declarations and answers the new
// count, or -1. Lists double as they grow.
template <typename T> inline int apiAddNow(DArray *list, const T &element)
{
    if (list->count == list->capacity && list->growBy < list->capacity)
        list->growBy = list->capacity;
    return DArrayAddElement(list, &element);
}

// Writes the pending uses into their lists; 0 when a list of uses could
// not grow since the last call.
int apiFlush(ApiDB *db);
// Writes a full batch.
void apiPendingFull(ApiDB *db);

// Appends to a list of uses. The use reaches its list by the next
// apiFlush: until then, only the lists of definitions and declarations
// may be read.
template <typename T> inline void apiAddLater(ApiDB *db, DArray *list, const T &element)
{
    static_assert(sizeof element <= sizeof(PendingEntry::bytes));
    if (db->pendingCount == APIDB_PENDING)
        apiPendingFull(db);
    PendingEntry *p = &db->pending[db->pendingCount++];
    p->list = list;
    std::memcpy(p->bytes, &element, sizeof element);
}

// Entry lookup that answers null for a table not yet created.
Tcl_HashEntry *apiFind(ApiDB *db, int slot, const void *key);

void initApiDB(ApiDB *db);
void freeTabs(ApiDB *db, int firstSlot);
// Creates the command-lifetime tables that hold no records (policyTab);
// cmdTab and keyTab are filled by their owners.
void apiCreateTable(ApiDB *db, int slot);

// Enters a file name in qv_FileTable and in the database's own list.
const char *apiEnterFile(ApiDB *db, const char *name);
// The interned name of a known file, or null.
const char *apiFindFile(ApiDB *db, const char *name);

FileInfo *createFileInfo();
void freeFileInfo(FileInfo *fi);

ApiTabRelease ftf_Generic;
ApiTabRelease ftf_File;

// "Wrong No. args: should be \"apidb NAME SUFFIX" and TCL_ERROR.
int apiUsage(ApiDB *db, const char *name, const char *suffix);

// printf into a std::string, whatever the length.
std::string apiFormat(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// A debug warning: one list element of the result, only in debug mode.
void apiWarn(ApiDB *db, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

#endif
