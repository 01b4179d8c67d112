// The checks of the driver's list and the front end's diagnostics: the
// level of each check (from -X:, the mode and the built-in defaults), the
// front-end warnings each check switches, and the mapping of every
// diagnostic of the front end to a catalogue entry.
#ifndef TCHK_DIAGNOSTICS_H
#define TCHK_DIAGNOSTICS_H

#include "envfiles.h"
#include "options.h"
#include "rawstream.h"

#include <clang-c/Index.h>

#include <string>
#include <vector>

// Levels of a check: "dont" reports nothing, "warn" warnings, "check" errors.
enum { LEVEL_DONT = 0, LEVEL_WARN = 1, LEVEL_CHECK = 2 };

struct CheckLevels {
    std::vector<int> level;   // by position in tchk_checks
    int of(const char *check) const;
};

int checkIndex(const std::string &name);

// A check's level: its own -X: word, then the -X: words of the checks that
// include it (convert_int, convert_all, discard_all), then the mode's lines
// in the same order, then the built-in default (dont under -nepc).
CheckLevels checkLevels(const TchkOptions &opts, const ModeInfo &mode);

// The front end's warning switches for the levels: "-W" or "-Wno-" and the
// warning, for every warning some check owns.
std::vector<std::string> checkFlags(const CheckLevels &levels);

// Where the records name a file: relative to cwd when below it.
std::string shownName(const std::string &path, const std::string &cwd);

// One finding per diagnostic of the front end (notes and diagnostics in
// system headers or in the hidden file aside).
void frontEndFindings(CXTranslationUnit tu, const CheckLevels &levels, const std::string &cwd,
                      const std::string &hidden, Findings &out);

// A finding of level at a place: nothing for LEVEL_DONT.
void addAt(Findings &out, int level, const std::string &file, unsigned line, unsigned column, int entry,
           const std::vector<FindingParam> &params);

#endif
