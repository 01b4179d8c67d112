// apidb info: everything the database knows about one name, one list
// element per report line.
#ifndef QV_APIDB_INFO_H
#define QV_APIDB_INFO_H

#include "apidb/db.h"

int APIDB_info(ApiDB *db, int argc, const char *argv[]);

#endif
