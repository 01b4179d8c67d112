// API attribution: which standard and header an identifier declared in a
// system header belongs to, written as the dotted identifier
// standard.header.name ("xpg4.sys.types.pid_t").
#ifndef TCHK_APIREF_H
#define TCHK_APIREF_H

#include "standards.h"

#include <clang-c/Index.h>

#include <functional>
#include <set>
#include <string>
#include <unordered_map>

struct ApiRefs {
    const StandardSet *standards = nullptr;
    std::unordered_map<CXFile, CXFile> entryOf;       // system file -> the header the program included
    std::unordered_map<CXFile, std::string> spelled;  // header -> its name in the program's #include
    std::set<std::string> included;                    // every header name the program includes
};

// Learns, from the unit's inclusions, through which header the program
// reached every system file.
void apiInit(ApiRefs &api, CXTranslationUnit tu, const StandardSet &standards,
             std::function<bool(CXFile)> isSystem);

// An #include line of the program: header file and its name as written.
void noteInclusion(ApiRefs &api, CXFile header, const std::string &spelling);

// The standard's name and the header as written for name, declared in the
// system file decl.
void apiParts(const ApiRefs &api, const std::string &name, CXFile decl, std::string &standard,
              std::string &header);

#endif
