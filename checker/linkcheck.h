// The link step's cross-file checks over the link files of all checked
// files: externals defined more than once, externals used but defined
// nowhere (the standards' APIs aside), and externals whose types differ
// between files, within each program the files make.
#ifndef TCHK_LINKCHECK_H
#define TCHK_LINKCHECK_H

#include "linkfile.h"
#include "rawstream.h"
#include "standards.h"

#include <string>
#include <unordered_set>
#include <vector>

// Whether two canonical types of one external agree: the same text, or a
// function type without prototype beside one with the same result, or an
// array of unknown size beside one of the same element type.
bool linkTypesAgree(const std::string &a, const std::string &b);

// Findings into out, link by link: a file that defines main starts a
// program, which is that file and the files it needs, pulled in as a static
// linker pulls members from a library (the first file, in the order of
// files, that defines a name the program lacks); the files no program needs
// are the library part, linked as one. Definitions that two programs each
// make are no conflict, and a finding of several links is written once,
// naming the programs it holds in when there are several. With no main, or
// with linkAll, all files are one link. Record file names are made relative
// to cwd.
// The names that a standard list or a C library (libraryNames, of the
// platform lists) has are no "defined nowhere": the C library defines them.
// linked holds the programs of the build's link lines, each the indices of
// its files: such a program is those files and what they need; link by
// need starts from main only for a file that defines main outside them.
void linkChecks(const std::vector<LinkFile> &files, const StandardSet &standards,
                const std::unordered_set<std::string> &libraryNames, const std::string &cwd, bool linkAll,
                Findings &out, const std::vector<std::vector<size_t>> &linked = {});

#endif
