// Identifier tables: one record per identifier with its definitions,
// declarations and uses, shared by globals, statics, locals, macros and
// type definitions.
#ifndef QV_APIDB_IDENT_H
#define QV_APIDB_IDENT_H

#include "apidb/db.h"

// Record handlers of the loader, given the name of the line's identifier;
// 1 on success, 0 on failure after appending their message to the
// interpreter result.
int addGlobalDef(ApiDB *db, ApiName *name, Position *pos, int kind, const char *rest);
int addGlobalDecl(ApiDB *db, ApiName *name, Position *pos, int kind, const char *rest);
int addGlobalUse(ApiDB *db, ApiName *name, Position *pos, int kind);
int addLocalDef(ApiDB *db, ApiName *name, Position *pos, char *rest);
// The identifier of a local use is the local's number, not a name.
int addLocalUse(ApiDB *db, const char *number, Position *pos);
int addStatVarDef(ApiDB *db, ApiName *name, Position *pos, int kind, const char *rest);
int addStatVarUse(ApiDB *db, ApiName *name, Position *pos, int kind);
int addStatFnDef(ApiDB *db, ApiName *name, Position *pos, const char *rest);
int addStatFnDecl(ApiDB *db, ApiName *name, Position *pos, const char *rest);
int addStatFnUse(ApiDB *db, ApiName *name, Position *pos);
int addMacroDef(ApiDB *db, ApiName *name, Position *pos, int kind);
int addMacroUse(ApiDB *db, ApiName *name, Position *pos);
int addTypeDef(ApiDB *db, ApiName *name, Position *pos, int kind, const char *rest);

// 1 when the name is new among this symbol file's references.
int seenNew(ApiDB *db, ApiName *name);

// Undefined-global statistics 16 to 19; 0 with "No statistics available".
int calc(ApiDB *db);

ApiTabRelease ftf_Globals;
ApiTabRelease ftf_Locals;
ApiTabRelease ftf_TypeDefs;

#endif
