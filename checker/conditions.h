// The preprocessing conditions of a file's lines, read from its text: for
// every line the full condition of the branch it sits in (#if, #elif and
// #else with the negations of the conditions before them, nested branches
// combined), and the program's fallback definitions of names
// ("#ifndef NAME" / "#define NAME 0"). The front end's interface keeps no
// record of conditional directives, so they are read here.
//
// A condition is a list of conjuncts, each in a canonical text without
// white space: "defined(X)", "X" (the macro's value), "!" before a
// conjunct, "a||b" and "a&&b" with parentheses where needed, and "[...]"
// around any other test ("[__GNUC__>=5]").
#ifndef TCHK_CONDITIONS_H
#define TCHK_CONDITIONS_H

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// One #define or #undef of the file, with the conjuncts of its branch.
struct MacroDefinition {
    std::string name;
    unsigned line = 0;
    bool undef = false;
    std::string body; // without white space; "()" for a function-like macro
    std::vector<std::string> cond;
};

// One #include of the file, as spelled: "name" or <name>.
struct Inclusion {
    std::string name;
    bool angled = false;
    unsigned line = 0;
};

struct FileConditions {
    // From line first on (1-based), the conjuncts in force; sorted by line.
    std::vector<std::pair<unsigned, std::vector<std::string>>> changes;
    // The program's fallbacks: name and the line of its #define.
    std::vector<std::pair<std::string, unsigned>> fallbacks;
    // Every #define and #undef, in order.
    std::vector<MacroDefinition> definitions;
    // The functions and variables declared or defined at file scope, in
    // every branch (read from the text: name, line and branch).
    std::vector<MacroDefinition> declarations;
    // Every #include, in order, in every branch.
    std::vector<Inclusion> includes;
};

FileConditions scanConditions(const char *text, size_t size);

// The names of types a file's text declares in every branch, with their
// lines: structure, union and enumeration tags, typedef names, members and
// enumeration constants. Read only where the front end did not go (a
// header another platform's branch includes), so a simple reading serves.
std::vector<std::pair<std::string, unsigned>> typeNames(const char *text, size_t size);

// The conjuncts in force at line.
const std::vector<std::string> &conditionAt(const FileConditions &fc, unsigned line);

// The canonical text of one #if expression, as a list of conjuncts; empty
// when it is always true.
std::vector<std::string> parseCondition(const std::string &expr);

// The value of a condition in its canonical text (a conjunct, or several
// joined by "&&"): 1, 0, or -1 when it cannot be told. atom answers each
// test of one name ("defined(X)", "X") and each other test ("[...]") the
// same way.
int conditionValue(const std::string &text, const std::function<int(const std::string &)> &atom);

// The macro a test of one name tests ("defined(X)" or "X"), or "".
std::string testedMacro(const std::string &atom);

// The macros a condition names, each once, in order.
std::vector<std::string> conditionMacros(const std::vector<std::string> &conjuncts);

#endif
