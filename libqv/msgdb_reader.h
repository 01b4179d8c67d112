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

#define QV_MAX_REASONS 4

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
struct ErrRecord {
    const char *file;
    const char *msgid;
    const char *srctxt;
    ExpMessage *expanded;      // entry of EXPerrTab
    Tcl_HashEntry *unexpanded; // entry of UXPerrTab
    const char *reasons[QV_MAX_REASONS];
    const char *reasonTexts[QV_MAX_REASONS]; // keys of ReasonTab: one pointer per text
    const char *stdref;
    ErrRecord *next;
    ErrRecord *nextSame; // the next record of the same expanded message
    // The numbers last, packed: a million records are loaded at a time.
    unsigned number;
    int line;
    int reasonCount;
    int errClass;
    int subClass;
    int type;
};

// An entry of EXPerrTab: the expanded message, its records in load order
// (chained through nextSame) and the entry of its unexpanded form. Most
// messages have a handful of records, so the list costs nothing per message
// beyond these fields.
struct ExpMessage {
    const char *key;
    Tcl_HashEntry *unexpanded;
    ErrRecord *first, *last;
    unsigned count;
    ExpMessage *nextForm; // the next expanded message of the same form
};

// The value of a UXPerrTab entry: its expanded messages, in order of first
// appearance.
struct ExpForms {
    ExpMessage *first, *last;
    unsigned count;
};

extern bool ErrDBReady; // false until the first initErrorDB
extern ErrRecord *RecList;
extern ErrRecord *RecListTail;
extern Tcl_HashTable UXPerrTab;
extern Tcl_HashTable FileTab; // qv_FileTable name (one-word key) -> ErrCounts *
extern ErrCounts Totals;
extern unsigned UXPtotal;
extern unsigned EXPtotal;
extern unsigned recno;
extern const char *InputFile;
extern Tcl_Interp *Tinterp;

void initErrorDB();
void freeRecList();
int readFile(const char *path);
ErrRecord *getRecPtr(long n);
std::string &mapName(std::string &name);
ExpMessage *findExpanded(const char *message);


// The file filter: names of qv_FileTable, one-word keys. Created when first
// needed, emptied by initErrorDB.
Tcl_HashTable *filterFileTable();

#endif
