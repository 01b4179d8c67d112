// Symbol files read and split on worker threads ahead of their load, so
// that the loader, which files the lines into the tables in file order on
// its own thread, does not wait on reading and splitting. The workers
// touch nothing but the files they are given. They are the load's only
// speed machinery; its plain path, when no worker starts or a file cannot
// be held, or with QV_PLAIN=1, is the loader reading the file itself.
#ifndef QV_APIDB_AHEAD_H
#define QV_APIDB_AHEAD_H

#include "apidb/load.h"

struct SplitAhead;

// Starts reading paths[0 .. count-1], split by the white space of spaces;
// both must stay valid and unchanged until splitAheadStop. Null when plain
// or no worker could start.
SplitAhead *splitAheadStart(const ApiSpaces &spaces, const char *const *paths, int count);
// File i, read and split; waits for it. Files are taken in order. Null
// when the file could not be held: the loader reads it itself.
const SplitFile *splitAheadNext(SplitAhead *ahead, int i);
// Releases file i, making room for the files after it.
void splitAheadDone(SplitAhead *ahead, int i);
// Stops the workers, whatever they are reading, and releases everything.
void splitAheadStop(SplitAhead *ahead);

#endif
