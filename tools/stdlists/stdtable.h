// The table of standards the lists are generated for, and the corrections
// kept by hand beside it.
#ifndef STDLISTS_STDTABLE_H
#define STDLISTS_STDTABLE_H

#include <map>
#include <set>
#include <string>
#include <vector>

struct StdEntry {
    std::string name;                 // "posix2008"
    int year = 0;
    std::string title;
    std::vector<std::string> base;    // the earlier standards every profile of this one holds
    std::vector<std::string> options; // the front end's options; empty: no libc shows it
    std::vector<std::string> headers; // the headers it adds
};

struct StdTable {
    std::vector<StdEntry> standards; // in the table's order: a standard after its base
    std::string glibc;               // the libc versions the lists were made from, "2.36"
    std::string musl;
};

// "add" and "remove" mend what a standard lists; "withdraw" says that the
// standard took away a name of its base that the libcs still show, "keep"
// that it did not take away one they hide (an optional macro, a name moved
// to another header).
enum CorrectionKind { CORRECTION_ADD, CORRECTION_REMOVE, CORRECTION_WITHDRAW, CORRECTION_KEEP };

struct Correction {
    CorrectionKind kind = CORRECTION_ADD;
    std::string standard, header, name, reason;
    int line = 0;
};

// The word of a kind in the corrections file.
const char *correctionWord(CorrectionKind kind);

// Reads the table. Answers an empty text, or the problem.
std::string readStdTable(const std::string &path, StdTable &table);

// Reads the corrections; every standard named must be in table. Answers an
// empty text, or the problem.
std::string readCorrections(const std::string &path, const StdTable &table, std::vector<Correction> &out);

// The entry named name, or null.
const StdEntry *findStandard(const StdTable &table, const std::string &name);

// Every header the standard's text covers: its own and its base's.
std::set<std::string> standardHeaders(const StdTable &table, const StdEntry &s);

#endif
