// The message database: the reader of error-record files (.qve) and the
// in-memory tables it fills. One database per msgdb command, in the
// command's structure: the interpreters of one process each have their own.
#ifndef QV_MSGDB_READER_H
#define QV_MSGDB_READER_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <tcl.h>

#include "common/arena.h"
#include "common/file_table.h"
#include "common/string_table.h"
#include "msgdb/fast.h"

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
// interpreter's interned names of qv_FileTableAdd) and live until the next reset.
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

// String tables keyed by text: EXPerrTab, ReasonTab, and the pool of
// message ids, standard references and reason labels, which repeat across
// records; keys are stored once, so one text has one pointer for the life
// of the database. Their slots are in huge pages (fast.h).
typedef StrTable<HugePageAllocator<StrSlot>> StrTab;

// A slot of the identities seen: the identity's hash and the record's number.
struct InstanceSlot {
    uint32_t hash;
    uint32_t number; // 0: free
};

// The current record: the fields being collected while a line is read. The
// texts point into the line or at the defaults; values longer than the
// record's nominal widths are kept whole. A reason's label is made only when
// the record is stored, from its section field and class word.
struct CurrentRecord {
    std::string_view Srcfile;
    std::string_view MsgId;
    int Srcline;
    int Class;
    int SubClass;
    int Type;
    std::string_view Stdref;
    std::string_view Errmsg;
    std::string_view Errtxt;
    const char *Reason[QV_MAX_REASONS]; // a label given whole, or null: made from the two below
    std::string_view ReasonSection[QV_MAX_REASONS];
    int ReasonClass[QV_MAX_REASONS]; // -1: no class word
    std::string_view Reasontxt[QV_MAX_REASONS];
    int Reason_cnt;
    // Filled when the record is queued.
    std::string expanded; // the expanded message
    uint64_t expHash;
    bool expFormed;
    const char *file;
    uint64_t textHash[QV_MAX_REASONS];
    uint32_t identity;
};

enum { MSGDB_BATCH = 16 };

// The database's state: what the reader filled and what the command reads,
// and the reader's own between the lines of a load.
struct MsgDatabase {
    // The interpreter's processed-file table and names, shared with apidb.
    QvFiles *files = nullptr;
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

    // The file filter: names of qv_FileTable, one-word keys. Created when
    // first needed, emptied by initErrorDB.
    Tcl_HashTable Filter_FileTable;
    bool filterReady = false;

    // Storage. Records live in fixed blocks so that record n is found by
    // arithmetic and never moves; texts are packed one after another. The
    // keys of the small tables have an arena of their own, so that they
    // stay together in the cache; the entries of EXPerrTab with their keys,
    // and the values of UXPerrTab, have theirs.
    std::vector<ArenaBlock> recBlocks;
    Arena texts{{}, 4u << 20};
    Arena keys{{}, 64u << 10};
    Arena messages{{}, 4u << 20};

    StrTab EXPerrTab;
    StrTab ReasonTab;
    StrTab StringPool;
    // Reason labels by their section field: each value is the labels of
    // that section by class number (one more slot for a reason without a
    // class word).
    StrTab LabelTab;
    // The identities seen (see the reader).
    SlotVector<InstanceSlot> instanceSlots;
    size_t instanceUsed = 0;

    // The loading file's source, when the caller named it: see setLoadSource.
    std::string loadPath, loadSource, loadDir;
    // The start of the first malformed record line readFile met (it stops
    // reading there), or empty; the caller empties it before a read.
    std::string malformedRecord;

    // Records are stored a batch at a time (see the reader).
    CurrentRecord batch[MSGDB_BATCH];
    int batchUsed = 0;
    CurrentRecord *cur = &batch[0];
    // InputFile as a view, so that each record's default costs no strlen.
    std::string_view inputFileView;
    // The last record's file, so that a run of records about one file costs
    // no look-up. Reset at every read: the table may have been emptied
    // meanwhile.
    std::string lastSrcfile;
    const char *lastFile = nullptr;
    std::string uxpBuf;

    MsgDatabase() = default;
    MsgDatabase(const MsgDatabase &) = delete;
    MsgDatabase &operator=(const MsgDatabase &) = delete;
};

void initErrorDB(MsgDatabase &db);
void freeRecList(MsgDatabase &db);
// Frees all the database holds, the filter too: its command is going.
void freeErrorDB(MsgDatabase &db);
int readFile(MsgDatabase &db, const char *path);
ErrRecord *getRecPtr(const MsgDatabase &db, long n);
// The name of the loading file's records: the path of its .qve file with
// ".c" for ".qve", or the source set by setLoadSource for that path.
std::string &mapName(const MsgDatabase &db, std::string &name);
// Until the next call: the records of the file at path are about source, a
// path relative to the caller's directory, and the relative names in them
// are relative to source's directory. Null arguments end it.
void setLoadSource(MsgDatabase &db, const char *path, const char *source);
ExpMessage *findExpanded(MsgDatabase &db, const char *message);

// The file filter, created when first needed.
Tcl_HashTable *filterFileTable(MsgDatabase &db);

#endif
