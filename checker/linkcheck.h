// The link step's cross-file checks over the link files of all checked
// files: externals defined more than once, externals used but defined
// nowhere (the standards' APIs aside), and externals whose types differ
// between files.
#ifndef TCHK_LINKCHECK_H
#define TCHK_LINKCHECK_H

#include "linkfile.h"
#include "rawstream.h"
#include "standards.h"

#include <string>
#include <vector>

// Whether two canonical types of one external agree: the same text, or a
// function type without prototype beside one with the same result, or an
// array of unknown size beside one of the same element type.
bool linkTypesAgree(const std::string &a, const std::string &b);

// Findings into out; record file names are made relative to cwd.
void linkChecks(const std::vector<LinkFile> &files, const StandardSet &standards, const std::string &cwd,
                Findings &out);

#endif
