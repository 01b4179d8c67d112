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
#include <string>
#include <utility>
#include <vector>

struct FileConditions {
    // From line first on (1-based), the conjuncts in force; sorted by line.
    std::vector<std::pair<unsigned, std::vector<std::string>>> changes;
    // The program's fallbacks: name and the line of its #define.
    std::vector<std::pair<std::string, unsigned>> fallbacks;
};

FileConditions scanConditions(const char *text, size_t size);

// The conjuncts in force at line.
const std::vector<std::string> &conditionAt(const FileConditions &fc, unsigned line);

// The canonical text of one #if expression, as a list of conjuncts; empty
// when it is always true.
std::vector<std::string> parseCondition(const std::string &expr);

// The macros a condition names, each once, in order.
std::vector<std::string> conditionMacros(const std::vector<std::string> &conjuncts);

#endif
