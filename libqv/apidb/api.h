// Standards, headers and APIs named by dotted identifiers.
#ifndef QV_APIDB_API_H
#define QV_APIDB_API_H

#include "apidb/db.h"

// Records one API reference of kind 13 or 14.
int addToken(ApiDB *db, const char *identifier, Position *pos, int kind);
// The same with the record of the API name at hand, or null.
int addTokenNamed(ApiDB *db, const char *identifier, ApiName *name, Position *pos, int kind);

// The header name users see: the header key after its first dot, or the
// whole key when it has none.
const char *apiHeaderName(const char *headerKey);

ApiTabRelease ftf_Stds;
ApiTabRelease ftf_Hdrs;
ApiTabRelease ftf_Apis;

#endif
