// Identifier tables: one record per identifier with its definitions,
// declarations and uses, shared by globals, statics, locals, macros and
// type definitions.
#ifndef QV_APIDB_IDENT_H
#define QV_APIDB_IDENT_H

#include "apidb_db.h"

// Record handlers of the loader; 1 on success, 0 on failure after
// appending their message to the interpreter result.
int addGlobalDef(ApiDB *db, const char *name, Position *pos, int kind, const char *rest);
int addGlobalDecl(ApiDB *db, const char *name, Position *pos, int kind, const char *rest);
int addGlobalUse(ApiDB *db, const char *name, Position *pos, int kind);
int addLocalDef(ApiDB *db, const char *name, Position *pos, char *rest);
int addLocalUse(ApiDB *db, const char *name, Position *pos);
int addStatVarDef(ApiDB *db, const char *name, Position *pos, int kind, const char *rest);
int addStatVarUse(ApiDB *db, const char *name, Position *pos, int kind);
int addStatFnDef(ApiDB *db, const char *name, Position *pos, const char *rest);
int addStatFnDecl(ApiDB *db, const char *name, Position *pos, const char *rest);
int addStatFnUse(ApiDB *db, const char *name, Position *pos);
int addMacroDef(ApiDB *db, const char *name, Position *pos, int kind);
int addMacroUse(ApiDB *db, const char *name, Position *pos);
int addTypeDef(ApiDB *db, const char *name, Position *pos, int kind, const char *rest);

// Undefined-global statistics 16 to 19; 0 with "No statistics available".
int calc(ApiDB *db);

ApiTabRelease ftf_Globals;
ApiTabRelease ftf_Locals;
ApiTabRelease ftf_TypeDefs;
ApiTabRelease ftf_Lnums;

#endif
