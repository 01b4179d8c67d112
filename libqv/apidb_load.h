// The symbol-file loader: the line grammar, the key table and the dispatch
// of each line to its record handler.
#ifndef QV_APIDB_LOAD_H
#define QV_APIDB_LOAD_H

#include <cstdio>

#include "apidb_db.h"

// Tokenizer with one cursor for the whole program; a non-null text restarts
// it. split 1: the next white-space separated token (terminated in place);
// split 0: the rest of the line. Null when nothing is left.
char *qv_strtok(char *text, int split);

// Reads the white-space table from the current locale; qv_strtok reads it
// once by itself, the loaders again at every file.
void apiCharClassInit();

// A decimal number as strtol reads it in base 10: leading white space and
// a sign accepted, reading stops at the first non-digit, no digits give 0.
long apiReadLong(const char *text);

// Fills fileEntry, line and column of a position; ident is left alone.
void initPos(ApiDB *db, const char *fileText, const char *lineText, const char *columnText, Position *pos);

// Loads one symbol file; errorPath may be null. 1 on success, 0 on failure
// with the message in the interpreter result.
int readFile(ApiDB *db, const char *symbolPath, const char *errorPath);

// Processes the line held in db->buffer.
int processLine(ApiDB *db, FILE *errorStream);

// Creates keyTab from the static key table; TCL_ERROR with a message on a
// duplicate.
int apiKeyTabInit(ApiDB *db);

#endif
