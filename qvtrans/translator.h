// The translator as a library: a handle that holds one loaded error
// database and runs any number of translations with it, each from a raw
// error stream (a file, or text in memory) to an output stream.
#ifndef QVTRANS_TRANSLATOR_H
#define QVTRANS_TRANSLATOR_H

#include "database.h"
#include "input.h"
#include "outbuf.h"
#include "output.h"

#include <cstddef>
#include <cstdio>

namespace qvtrans {

// The handle: the database, and the input, the output buffer and the
// per-record state of the translation under way. Made and freed by its
// caller; a copy made by fork serves as well.
struct Translator {
    Database database;
    Input in;
    OutBuf out;
    Writer writer;
    bool loaded = false;       // a database was read in full
    bool write_failed = false; // the last translation's output could not all be written
};

// Reads the error database from stream and closes it; name is the stream's,
// for the messages. A database the handle held before is dropped first. A
// fault (a damaged database, a read error) throws Fault and leaves the
// handle without a database.
void load_database(Translator &t, FILE *stream, const char *name);

// Translates the raw error stream of input (named name in messages) or of
// the size bytes at text into records on out. Answers 0 when no record was
// an error and 1 when one was. A fault throws Fault, after what was
// translated before it has been written to out (write_failed says whether
// that failed).
int translate_file(Translator &t, FILE *input, const char *name, FILE *out);
int translate_text(Translator &t, const char *text, std::size_t size, FILE *out);

} // namespace qvtrans

#endif
