// The conditions of the program's API uses and system inclusions: the
// branch each sits in, through the files that included its file, the
// program's fallback definitions, and the configuration macros as the
// check saw them. Written as the trailing field of the symbol lines.
#ifndef TCHK_GUARDS_H
#define TCHK_GUARDS_H

#include "conditions.h"
#include "envfiles.h"

#include <clang-c/Index.h>

#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// One #define or #undef of a program file, with the full condition of its
// branch.
struct UnitDefinition {
    CXFile file = nullptr;
    unsigned line = 0;
    bool undef = false;
    bool fallback = false; // "#ifndef NAME" / "#define NAME"
    std::string body;
    std::vector<std::string> cond;
};

struct UnitConditions {
    CXTranslationUnit tu = nullptr;
    std::function<bool(CXFile)> isSystem;
    std::function<bool(const std::string &)> systemName; // a name some standard or platform list has
    const PlatformMacros *table = nullptr;
    std::unordered_map<CXFile, FileConditions> files;
    std::unordered_map<CXFile, std::pair<CXFile, unsigned>> includedAt; // file -> where it was first included
    std::unordered_map<std::string, std::pair<CXFile, unsigned>> fallbacks; // name -> its #define
    std::unordered_map<std::string, std::vector<UnitDefinition>> definitions; // macro -> its #defines and #undefs
    // function or variable -> its file-scope declarations, in every branch
    std::unordered_map<std::string, std::vector<UnitDefinition>> declarations;
};

// Reads the conditions, fallbacks and macro definitions of every program
// file of the unit. table (may be null) tells the platform macros.
void conditionsInit(UnitConditions &uc, CXTranslationUnit tu, std::function<bool(CXFile)> isSystem,
                    std::function<bool(const std::string &)> systemName, const PlatformMacros *table);

// A definition of the program's macro whose body spells a use's name:
// where another definition of the macro is in effect, the use is not there.
struct SpelledIn {
    std::string macro;
    CXFile file = nullptr;
    unsigned line = 0;
};
using Places = std::vector<SpelledIn>;

// Whether the use of name at line of f counts on platform, which lacks
// name: not when its branch is not compiled there, tests the name (or a
// system macro for which lacks answers true), or follows a definition of
// the program's own that holds there.
bool useCountsOn(UnitConditions &uc, CXFile f, unsigned line, const std::string &name, const std::string &platform,
                 const std::unordered_map<std::string, CXCursor> &macros, const Places &spelled = {},
                 const std::function<bool(const std::string &)> &lacks = nullptr);

// Whether the #include of header at line of f counts on platform, which
// lacks header.
bool inclusionCountsOn(UnitConditions &uc, CXFile f, unsigned line, const std::string &header,
                       const std::string &platform, const std::unordered_map<std::string, CXCursor> &macros,
                       const std::function<bool(const std::string &)> &lacks = nullptr);

// The conjuncts in force at line of f, those of the #include lines that
// reached f included.
std::vector<std::string> conditionOf(UnitConditions &uc, CXFile f, unsigned line);

// The condition of an #include at line of f as one text, "" when none,
// with ";pm:MACRO=..." for the program's macros it tests (as useNote).
std::string inclusionCondition(UnitConditions &uc, CXFile f, unsigned line,
                               const std::unordered_map<std::string, CXCursor> &macros);

// The trailing field of the use of name at line of f, empty when the use
// is unconditional: "if:COND", "fallback" after the program's own
// fallback definition of name, "own:COND" after its other definitions of
// name, as a macro, function or variable (COND: where one holds), "via:MACRO=PLATFORM:V,..." where the
// definition of the macro that spells it is (V 1) or is not (V 0) the one
// in effect, "pm:MACRO=PLATFORM:V,..." for each macro of
// the program's that COND or those name and whose definitions decide it on
// some platforms (V: "u" undefined, the number it is in #if, "n" a number
// not 0, "d" defined to something else), "cfg:NAME=VALUE" (or "cfg:NAME" when no file of the
// unit defines it) for each configuration macro the condition tests.
std::string useNote(UnitConditions &uc, CXFile f, unsigned line, const std::string &name,
                    const std::unordered_map<std::string, CXCursor> &macros, const Places &spelled = {});

// Whether name is a configuration macro: HAVE_*, USE_*, ENABLE_*.
bool configMacro(const std::string &name);

#endif
