// What the checker said of the branches API uses and inclusions sit in:
// the trailing field of an API reference ("if:COND", "fallback",
// "cfg:NAME=VALUE") and the four-field "hi file line <header>[if:COND]"
// lines of the system headers the program includes. Readers that know
// only the five-field lines skip the latter and never read the former.
#ifndef QV_APIDB_GUARDS_H
#define QV_APIDB_GUARDS_H

#include "apidb/db.h"

// The kind the loader gives a "hi" line; no symbol key has it.
enum { APIDB_KIND_INCLUSION = 25 };

// Whether a line of four fields with key key (len bytes) is an inclusion.
bool apiInclusionLine(const char *key, size_t len, const char *field);

// Records the trailing field of the use of API name at pos.
void addUseNote(ApiDB *db, const char *name, size_t nameLen, const Position *pos, const char *rest);
// Records the inclusion a "hi" line gives; field is its fourth field.
void addInclusion(ApiDB *db, const char *field, const Position *pos);

// apidb guards [name ...]: {name file line note} for every use with a
// note, or for the uses of the names given.
int APIDB_guards(ApiDB *db, int argc, const char *argv[]);
// apidb includes: {header file line condition} for every inclusion.
int APIDB_includes(ApiDB *db, int argc, const char *argv[]);

#endif
