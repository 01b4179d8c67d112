// The conditions of the program's API uses and system inclusions: the
// branch each sits in, through the files that included its file, the
// program's fallback definitions, and the configuration macros as the
// check saw them. Written as the trailing field of the symbol lines.
#ifndef TCHK_GUARDS_H
#define TCHK_GUARDS_H

#include "conditions.h"

#include <clang-c/Index.h>

#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

struct UnitConditions {
    CXTranslationUnit tu = nullptr;
    std::function<bool(CXFile)> isSystem;
    std::unordered_map<CXFile, FileConditions> files;
    std::unordered_map<CXFile, std::pair<CXFile, unsigned>> includedAt; // file -> where it was first included
    std::unordered_map<std::string, std::pair<CXFile, unsigned>> fallbacks; // name -> its #define
};

// Reads the conditions and fallbacks of every program file of the unit.
void conditionsInit(UnitConditions &uc, CXTranslationUnit tu, std::function<bool(CXFile)> isSystem);

// The conjuncts in force at line of f, those of the #include lines that
// reached f included.
std::vector<std::string> conditionOf(UnitConditions &uc, CXFile f, unsigned line);

// The condition of an #include at line of f as one text, "" when none.
std::string inclusionCondition(UnitConditions &uc, CXFile f, unsigned line);

// The trailing field of the use of name at line of f, empty when the use
// is unconditional: "if:COND", "fallback" after the program's own
// definition of name, "cfg:NAME=VALUE" (or "cfg:NAME" when no file of the
// unit defines it) for each configuration macro the condition tests.
std::string useNote(UnitConditions &uc, CXFile f, unsigned line, const std::string &name,
                    const std::unordered_map<std::string, CXCursor> &macros);

// Whether name is a configuration macro: HAVE_*, USE_*, ENABLE_*.
bool configMacro(const std::string &name);

#endif
