// The message database: the reader of error-record files (.qve) and the
// in-memory tables it fills. One database per process; the msgdb command is
// its only user.
#ifndef QV_MSGDB_READER_H
#define QV_MSGDB_READER_H

#include <string>

#include <tcl.h>

// Flags of a record (its SubClass).
#define SUB_STANDARD 1
#define SUB_TOKENIZATION 2

#include "common/record.h"

#define QV_MAX_REASONS REC_MAX_REASONS

struct ErrCounts {
    unsigned records;
    unsigned standard;
    unsigned warnings, errors, fatals;
    unsigned unknown, syntax, portability, implementation, tokenization, codeset;
    // code lines, comment-only lines, lines with both, blank lines
    unsigned lineCounts[4];
};

struct ExpMessage;

// One distinct diagnostic. The strings are owned by the database (or are the
// process-long names of qv_FileTableAdd) and live until the next reset.
// A million records are loaded at a time, so the record is kept small: the
// reasons are arrays of reasonCount elements kept beside the texts.
struct ErrRecord {
    const char *file;
    const char *msgid;
    const char *srctxt;
    ExpMessage *expanded;      // entry of EXPerrTab
    Tcl_HashEntry *unexpanded; // entry of UXPerrTab
    const char *const *reasons;
    const char *const *reasonTexts; // keys of ReasonTab: one pointer per text
    const char *stdref;
    ErrRecord *next;
    ErrRecord *prevSame; // the record before this one with the same expanded message
    unsigned number;
    int line;
    unsigned char reasonCount;
    unsigned char errClass;
    unsigned char subClass;
    unsigned char type;
};

// An entry of EXPerrTab: the expanded message, its records (chained from
// the last back through prevSame, so that adding one touches no older
// record) and the entry of its unexpanded form.
struct ExpMessage {
    const char *key;
    Tcl_HashEntry *unexpanded;
    ErrRecord *last;
    unsigned count;
};

// The value of a UXPerrTab entry: its expanded messages, in order of first
// appearance. An array, so that a listing can fetch the entries ahead; it
// doubles as it grows.
struct ExpForms {
    ExpMessage **items;
    unsigned count;
    unsigned capacity;
};

// The database's state: what the reader filled and what the command reads.
struct MsgDatabase {
    bool ErrDBReady = false; // false until the first initErrorDB
    ErrRecord *RecList = nullptr;
    ErrRecord *RecListTail = nullptr;
    Tcl_HashTable UXPerrTab;
    Tcl_HashTable FileTab; // qv_FileTable name (one-word key) -> ErrCounts *
    ErrCounts Totals = {};
    unsigned UXPtotal = 0;
    unsigned EXPtotal = 0;
    unsigned recno = 0;
    const char *InputFile = "<no file>";
    Tcl_Interp *Tinterp = nullptr; // where the reader's messages go
};

extern MsgDatabase qv_msgdb;

void initErrorDB();
void freeRecList();
int readFile(const char *path);
ErrRecord *getRecPtr(long n);
// The name of the loading file's records: the path of its .qve file with
// ".c" for ".qve", or the source set by setLoadSource for that path.
std::string &mapName(std::string &name);
// Until the next call: the records of the file at path are about source, a
// path relative to the caller's directory, and the relative names in them
// are relative to source's directory. Null arguments end it.
void setLoadSource(const char *path, const char *source);
// The start of the first malformed record line readFile met (it stops
// reading there), or empty; the caller empties it before a read.
extern std::string qv_malformedRecord;
ExpMessage *findExpanded(const char *message);


// The file filter: names of qv_FileTable, one-word keys. Created when first
// needed, emptied by initErrorDB.
Tcl_HashTable *filterFileTable();

#endif
