// Policies, which turn uses of listed identifiers into diagnostic records,
// and the message annotations of MSG_Infobase.
#ifndef QV_APIDB_POLICY_H
#define QV_APIDB_POLICY_H

#include <cstdio>

#include "apidb/db.h"

struct PolRec {
    int msgType;   // index into qv_ErrTypes
    int msgClass;  // index into qv_ErrClasses
    char *msgId;
    char *msgText;
    char *extra[3];
};

// Value of a policyTab entry.
struct Policy {
    Tcl_HashTable records;  // identifier -> PolRec
    int added;              // the add that made it succeeded
};

int policyAdd(ApiDB *db, const char *path);
void policyRemove(ApiDB *db, Tcl_HashEntry *entry);
// The number of policies in policyTab whose add succeeded.
int policyActive(ApiDB *db);
void apiCheckPolicy(ApiDB *db, const char *identifier, const char *fileText, long line, FILE *errorStream);
int loadAnnotations(ApiDB *db, const char *path);
PolRec *createPolRec();
void freePolRec(PolRec *rec);

ApiTabRelease ftf_Policy;

#endif
