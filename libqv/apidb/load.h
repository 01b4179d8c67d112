// The symbol-file loader: the line grammar, the key table and the dispatch
// of each line to its record handler.
#ifndef QV_APIDB_LOAD_H
#define QV_APIDB_LOAD_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "apidb/db.h"

// Tokenizer with one cursor for the database (a load and a policy read
// never interleave); a non-null text restarts it. split 1: the next
// white-space separated token (terminated in place); split 0: the rest of
// the line. Null when nothing is left.
char *qv_strtok(ApiDB *db, char *text, int split);

// Reads the database's white-space table from the current locale: at
// registration, and again at every load and policy read.
void apiCharClassInit(ApiDB *db);

// A decimal number as strtol reads it in base 10: leading white space (of
// spaces) and a sign accepted, reading stops at the first non-digit, no
// digits give 0.
long apiReadLong(const ApiSpaces &spaces, const char *text);

// Fills fileEntry, line and column of a position; ident is left alone.
void initPos(ApiDB *db, const char *fileText, size_t fileLen, long line, long column, Position *pos);

// The source the files loaded next are about (null: none, their names are
// the calling directory's): see qv_FileNamed.
void apiLoadSource(ApiDB *db, const char *source);
// Loads one symbol file; errorPath may be null. 1 on success, 0 on failure
// with the message in the interpreter result.
int readFile(ApiDB *db, const char *symbolPath, const char *errorPath);
// Loads symbol files in order, stopping at the first failure; several
// files are read and split ahead on worker threads.
int loadFiles(ApiDB *db, const char *const *paths, int count, const char *errorPath);

// Processes the line held in db->buffer.
int processLine(ApiDB *db, FILE *errorStream);

// One line of a symbol file split in place into its fields, with what
// can be read off them without the database. Kept small: a load holds
// millions.
struct LineFields {
    char *ident;
    char *rest;  // null when the line has none
    long line;
    long column;
    unsigned lineNo;     // the piece's number in its file
    uint32_t nameIndex;  // in SplitFile::names, or NO_NAME
    uint32_t fileIndex;  // in SplitFile::files
    int kind;            // 0: not a symbol key
};
enum : uint32_t { NO_NAME = UINT32_MAX };

struct SplitText {
    const char *text;  // terminated
    uint32_t len;
    uint64_t hash;
};

// A line as apiSplitLine leaves it: the fields, the file text and the
// name the line is filed under (the identifier, or for an API reference
// the API name; text null when there is none).
struct SplitLine {
    LineFields fields;
    SplitText file;
    SplitText name;
};

// Splits a line as qv_strtok would: five fields, then the rest. 0 for a
// line of fewer than five fields.
int apiSplitLine(const ApiSpaces &spaces, char *text, unsigned lineNo, SplitLine *line);

// Memory straight from the system and handed back whole: what a file
// split ahead holds must not linger in the heap of the worker that split
// it. Pages never written take no memory.
struct SplitBlock {
    char *data = nullptr;
    size_t size = 0;

    SplitBlock() = default;
    SplitBlock(const SplitBlock &) = delete;
    SplitBlock &operator=(const SplitBlock &) = delete;
    ~SplitBlock() { release(); }
    // Makes room for bytes at least, keeping a block large enough (and
    // not its content); throws std::bad_alloc when out of memory.
    void map(size_t bytes);
    void release();
};

// A symbol file read whole and split, ahead of its load.
struct SplitFile {
    int openErrno = 0;    // the file could not be opened
    int readErrno = 0;    // reading failed after the lines held
    bool stream = false;  // too large to hold: the load reads it itself
    long long largest = 64LL << 20;  // bytes: a larger file is left to the load to stream
    SplitBlock text;
    std::vector<std::unique_ptr<char[]>> longPieces;  // pieces of full length
    SplitBlock lineBlock;
    LineFields *lines = nullptr;  // lines of five fields or more
    size_t lineCount = 0;
    // The distinct names and files of the lines, in order of first use:
    // the loader looks each up once per symbol file.
    std::vector<SplitText> names;
    std::vector<SplitText> files;
};

// Reads and splits a symbol file into sf, which may hold an earlier file
// (its blocks are used again); touches nothing but sf, so that it may run
// on any thread. Throws std::bad_alloc when out of memory.
void apiSplitFile(const ApiSpaces &spaces, const char *path, SplitFile *sf);

// Creates keyTab from the static key table; TCL_ERROR with a message on a
// duplicate.
int apiKeyTabInit(ApiDB *db);

#endif
