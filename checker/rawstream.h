// The checker's findings and their road to the error records: each finding
// names a catalogue entry by number; they are written as a raw error stream
// and translated by qvtrans, whose records land on standard error.
#ifndef TCHK_RAWSTREAM_H
#define TCHK_RAWSTREAM_H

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

// Writes the stream into a temporary file of tempDir and runs the
// translator on it with the database; its records go to standard error.
// Answers the translator's exit status (with TRANSLATE_WRITE_FAILED when a
// record could not be written), or -1 with the problem set.
int translate(const std::vector<Finding> &findings, const std::string &qvtrans, const std::string &database,
              const std::string &tempDir, std::string &problem);

#endif
