// Walks a parsed translation unit and writes its symbol lines: definitions,
// declarations and uses of the program's own identifiers, and API references
// for the identifiers that system headers declare.
#ifndef TCHK_INDEXER_H
#define TCHK_INDEXER_H

#include "envfiles.h"
#include "linkfile.h"
#include "rawstream.h"
#include "standards.h"
#include "symwriter.h"

#include <clang-c/Index.h>

#include <string>
#include <vector>

struct IndexSettings {
    bool headers = false;    // also the program's own headers, not only the main file
    std::string cwd;         // file names below it are written relative to it
    std::string hidden;      // a file of the checker's own (the -startup lines): never written
    std::vector<std::string> programDirs, systemDirs; // see programHeader
    bool gnuInline = false;  // inline has GNU's meaning (the C89 dialects): "extern inline" defines nothing
    // With a profile (-Y): the indices of its standards; every use of an
    // API and every inclusion of a header outside them is an error.
    const std::vector<int> *profile = nullptr;
    std::string profileName;
    bool xpg4 = false;       // the profile includes XPG4: the records cite it
    // With a platform profile (-Yglibc): every use of an API and every
    // inclusion of a header the platform lacks is an error.
    const PlatformList *platform = nullptr;
    // Which platforms define the platform macros: the branches of the uses
    // are read per platform through it.
    const PlatformMacros *platformMacros = nullptr;
    Findings *findings = nullptr;
    // Called with every cursor of the program's files the walk reaches and
    // every macro the program defines, for checks made on the same walk.
    void (*visitHook)(void *data, CXCursor c, CXCursor parent) = nullptr;
    void *hookData = nullptr;
};

// Writes every line into sym and the external entries into link.
void indexUnit(CXTranslationUnit tu, const IndexSettings &settings, const StandardSet &standards,
               SymWriter &sym, LinkFile &link);

#endif
