// The checker's findings and their road to the error records: each finding
// names a catalogue entry by number; they are written as a raw error stream
// in memory and translated there by the translator's library, whose records
// land on standard error.
#ifndef TCHK_RAWSTREAM_H
#define TCHK_RAWSTREAM_H

#include "translator.h"

#include <sys/types.h>

#include <set>
#include <string>
#include <vector>

struct FindingParam {
    bool number = false;   // an unsigned number in the stream, else a string
    std::string text;
};

struct Finding {
    bool error = false;    // an Error record, else a Warning
    std::string file;      // as the record names it; empty: no position
    unsigned line = 0;     // 0: no position
    unsigned column = 0;   // 1-based, as the front end counts
    int entry = 0;         // catalogue entry number
    std::vector<FindingParam> params;
};

struct Findings {
    std::vector<Finding> list;
    std::set<std::string> seen;  // one finding per place, entry and parameters
};

FindingParam textParam(const std::string &text);
FindingParam numberParam(unsigned long n);

// Adds f unless the same finding is there already.
void addFinding(Findings &all, const Finding &f);

// The raw error stream of the findings.
std::string rawStream(const std::vector<Finding> &findings);

// The bit of translate's answer, and so of the checker's exit status, that
// says the records could not all be written to standard error.
const int TRANSLATE_WRITE_FAILED = 4;

// The translator of a checker's findings, with the error database it
// loaded and the file that was, so that a check can tell whether it may
// use it: the checker that stays loaded loads it once for all its checks.
struct FindingsTranslator {
    qvtrans::Translator handle;
    std::string path; // empty: none loaded
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    long long mtime = 0; // nanoseconds
};

// Loads the database at path into tr unless tr holds that file as it is
// now. Answers an empty text, or the banner's message (tr then holds none).
std::string loadTranslator(FindingsTranslator &tr, const std::string &path);

// Translates the findings with the database at path (loaded into tr when
// it does not hold it); the records go to standard error. Answers the
// translator's status: 1 when a record was an error, 1 after a fault of the
// translator (its banner on standard error), TRANSLATE_WRITE_FAILED added
// when a record could not be written.
int translate(const std::vector<Finding> &findings, FindingsTranslator &tr, const std::string &path);

#endif
