// The names a load meets (identifiers and API names), each interned once
// with shortcuts to its entries and records, so that a symbol-file line
// costs one probe of an open-addressing table instead of a look-up in
// every table it touches. The Tcl tables stay the authority: a shortcut is
// filled from them on first use and dropped with them at the reset.
#ifndef QV_APIDB_NAMES_H
#define QV_APIDB_NAMES_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <tcl.h>

#include "common/arena.h"
#include "common/string_table.h"

struct DArray;
struct GlobalInfo;
struct LocalInfo;
struct ApiInfo;

struct ApiName {
    const char *text;  // terminated copy, owned by the table
    size_t len;
    uint64_t hash;
    // Serial of the symbol file in which the name last occurred among the
    // references counted per file: the name is new in a file when this
    // differs from the file's serial.
    uint64_t seenIn;
    Tcl_HashEntry *ident;  // identTab entry, null until an identifier line names it
    GlobalInfo *global;
    bool globalUsed;  // the global has a use
    Tcl_HashEntry *localEntry;
    LocalInfo *local;
    LocalInfo *macro;
    Tcl_HashEntry *typedefEntry;
    DArray *typedefs;
    ApiInfo *api;
    // The static records used last, with their files: the uses of a
    // static follow each other within one source file.
    const char *statFnFile;
    Tcl_HashEntry *statFn;
    const char *statVarFile;
    Tcl_HashEntry *statVar;
};

struct ApiNames {
    // Each name's text to its record.
    StrTable<> table{{}, 0, 1024};
    // Names and their texts are carved out of large blocks.
    Arena arena{{}, 1 << 16};
    // The texts of the names only lines a load left out named (apidb load
    // -keep): a static use asks whether its name was named before. They are
    // logged, and entered into the table only once a static use asks of a
    // name its own file did not name (rare: a static is its file's own), so
    // that a load that keeps no identifiers probes no table for them.
    StrTable<> dropped{{}, 0, 1024};
    Arena droppedTexts{{}, 1 << 16};
    std::vector<const char *> droppedLog;
    // The texts logged last, by their hash: names common to many files
    // (i, n, main) are logged once, not once a file.
    std::vector<const char *> droppedRecent;
    bool droppedIndexed = false;
};

// Notes that a line left out named text (terminated, hash its qv_hashText).
void apiNameDropped(ApiNames *names, const char *text, size_t len, uint64_t hash);
// Whether a line left out has named text.
bool apiNameWasDropped(ApiNames *names, const char *text, size_t len, uint64_t hash);

// The record of a name, created empty when the name is new.
ApiName *apiNameGet(ApiNames *names, const char *text, size_t len);
// The same with the name's hash (qv_hashText) at hand: split lines carry it.
ApiName *apiNameGetHashed(ApiNames *names, const char *text, size_t len, uint64_t hash);
// Forgets every name (the reset that empties the tables).
void apiNamesClear(ApiNames *names);

#endif
