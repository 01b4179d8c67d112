// The checker's command line: every word the check driver passes, read into
// one record.
#ifndef TCHK_OPTIONS_H
#define TCHK_OPTIONS_H

#include <map>
#include <string>
#include <vector>

struct TchkOptions {
    std::string symbolFile;               // -Wc,-dumpulm=FILE
    int errorLimit = -1;                  // -Wc,-E<n>; -1: the front end's default
    bool interModule = false;             // -im
    bool headers = false;                 // -H
    std::string input;                    // -k FILE (per-file run)
    std::vector<std::string> linkFiles;   // operands (link run)
    bool verbose = false;                 // -vb
    bool keepErrors = false;              // -keep_errors
    std::vector<std::string> modes;       // -X<mode>, in order; the last wins
    std::map<std::string, std::string> checks; // -X:<check>=<status>
    std::string gnucVersion;              // -X:gnuc=<major>[.<minor>[.<patch>]]; empty: the front end's own
    std::string profile;                  // -Y<profile>
    std::vector<std::string> frontEnd;    // -D, -U, -I, -A, -isystem, -iquote and
                                          // -idirafter words, in order
    std::vector<std::string> envDirs;     // -B<dir>
    bool comments = false;                // -C
    bool noWarnings = false;              // -w
    std::vector<std::string> before;      // -e<file>
    std::vector<std::string> after;       // -f<file>
    std::string output;                   // -o FILE
    bool noExtraPortability = false;      // -nepc
    bool notAnsi = false;                 // -not_ansi
    bool tidy = false;                    // -tidy
    std::vector<std::string> startup;     // -startup TEXT
    std::string tempDir;                  // -temp DIR
    int dataModels = 15;                  // -data_models LIST: the set of modeltable.h
};

// The checks a -X: word may name, and the statuses it may give them, are
// the driver's and the checker's alike.
#include "words.h"

// Reads argv[1..argc-1] into opts. Answers an empty text, or the problem
// (without the "tchk: " prefix) for the first word it cannot take.
std::string parseOptions(int argc, const char *const argv[], TchkOptions &opts);

#endif
