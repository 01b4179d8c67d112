// Each check owns the front-end warnings that find what it is about; a
// diagnostic is mapped by its warning switch and its text to the entry that
// describes it, with the identifiers, types and operators of its text as
// the entry's parameters. What no rule knows keeps the front end's text.
#include "diagnostics.h"

#include "frontend.h"
#include "tchk_entries.h"

#include <cstring>
#include <regex>

namespace {

struct CheckInfo {
    const char *name;
    int level;                       // the built-in default
    std::vector<const char *> flags; // front-end warnings it owns
};

// The defaults keep the checks that find real faults at warning level,
// interface_decl (a standard's function declared with the wrong type) an
// error, and the noisy or stylistic ones off until a mode or -X: asks.
const std::vector<CheckInfo> &checkInfo()
{
    static const std::vector<CheckInfo> info = {
        {"weak_proto", LEVEL_DONT, {"strict-prototypes"}},
        {"implicit_func", LEVEL_WARN, {"implicit-function-declaration", "implicit-int"}},
        {"printf", LEVEL_WARN, {"format", "format-extra-args", "format-security", "format-invalid-specifier",
                                "format-zero-length", "format-insufficient-args", "format-pedantic"}},
        {"void_ret", LEVEL_WARN, {"return-type"}},
        {"convert_all", LEVEL_DONT, {}},
        {"convert_int", LEVEL_DONT, {}},
        {"convert_int_implicit", LEVEL_DONT, {"shorten-64-to-32", "implicit-int-conversion", "sign-conversion",
                                              "constant-conversion", "sign-compare", "float-conversion",
                                              "implicit-float-conversion"}},
        {"convert_int_explicit", LEVEL_DONT, {}},
        {"convert_int_ptr", LEVEL_WARN, {"int-conversion", "pointer-to-int-cast", "int-to-pointer-cast",
                                         "void-pointer-to-int-cast"}},
        {"convert_ptr", LEVEL_WARN, {"incompatible-pointer-types", "incompatible-pointer-types-discards-qualifiers",
                                     "incompatible-function-pointer-types", "pointer-sign"}},
        {"complete_struct", LEVEL_DONT, {}},
        {"unreached", LEVEL_DONT, {"unreachable-code"}},
        {"fall_thru", LEVEL_DONT, {"implicit-fallthrough"}},
        // Not conditional-uninitialized: it guesses wrong wherever a macro
        // or a function sets the variable on the paths that use it.
        {"variable", LEVEL_WARN, {"uninitialized", "sometimes-uninitialized",
                                  "unused-variable", "unused-but-set-variable"}},
        {"discard_all", LEVEL_DONT, {}},
        {"discard_func_ret", LEVEL_DONT, {"unused-result"}},
        {"discard_value", LEVEL_WARN, {"unused-value", "unused-comparison"}},
        {"unused_static", LEVEL_WARN, {"unused-function", "unneeded-internal-declaration", "unused-const-variable",
                                       "unused-variable"}},
        {"interface_decl", LEVEL_CHECK, {"incompatible-library-redeclaration", "builtin-requires-header"}},
    };
    return info;
}

int levelOf(const std::string &status)
{
    return status == "dont" ? LEVEL_DONT : status == "warn" ? LEVEL_WARN : LEVEL_CHECK;
}

// The checks that include a check, nearest first.
std::vector<std::string> umbrellas(const std::string &check)
{
    if (check == "convert_int_implicit" || check == "convert_int_explicit")
        return {"convert_int", "convert_all"};
    if (check.compare(0, 8, "convert_") == 0 && check != "convert_all")
        return {"convert_all"};
    if (check.compare(0, 8, "discard_") == 0 && check != "discard_all")
        return {"discard_all"};
    return {};
}

// The check that owns a warning switch, or none. An unused variable is a
// static's when it has file scope.
const char *ownerOf(const std::string &option, bool staticVar)
{
    if (option.compare(0, 2, "-W") != 0)
        return nullptr;
    std::string flag = option.substr(2);
    if (flag == "unused-variable")
        return staticVar ? "unused_static" : "variable";
    if (flag.compare(0, 6, "format") == 0)
        return "printf";
    for (const CheckInfo &c : checkInfo())
        for (const char *f : c.flags)
            if (flag == f)
                return c.name;
    return nullptr;
}

// The front end's remarks on what ISO C does not have.
bool extensionOption(const std::string &o, const std::string &message)
{
    if (message.find("not allowed in this language") != std::string::npos ||
        message.find(" extension") != std::string::npos || message.compare(0, 5, "ISO C") == 0)
        return true;
    return o == "-Wpedantic" || o.find("extension") != std::string::npos || o.compare(0, 5, "-Wgnu") == 0 ||
           o == "-Wlong-long" || o == "-Wc99-compat" || o == "-Wvla" || o == "-Wempty-translation-unit" ||
           o == "-Wnewline-eof" || o == "-Wembedded-directive" || o == "-Wzero-length-array" ||
           o == "-Wdollar-in-identifier-extension" || o == "-Wc11-extensions" || o == "-Wflexible-array-extensions";
}

// A rule: the warnings it applies to (empty: any; "": none), the pattern of
// the text, the entry, and which groups of the pattern are the entry's
// parameters (0: the whole text; NAMED: the name of the function or call the
// diagnostic is about).
const int NAMED = -1;

struct Rule {
    std::vector<const char *> options;
    const char *pattern;
    int entry;
    std::vector<int> groups;
};

// A type in the front end's text: "'size_t' (aka 'unsigned long')" is
// taken as the name the program wrote.
#define TY "'([^']+)'(?: \\(aka '[^']+'\\))?"
const char *const ASSIGNED = "(?:assigning to|initializing) " TY " (?:from|with an expression of type) " TY;
const char *const PASSED = "(?:passing|returning) " TY " (?:to parameter of type|from a function with result type) " TY;

const std::vector<std::pair<Rule, std::regex>> &rules()
{
    static const std::vector<Rule> table = {
        {{"-Wimplicit-function-declaration"}, "implicit(?:ly)? declar(?:ation of|ing library) function '([^']+)'", QVE_TCHK_IMPLICIT_FUNC, {1}},
        {{"-Wimplicit-int"}, "", QVE_TCHK_IMPLICIT_INT, {}},
        {{"-Wstrict-prototypes"}, "", QVE_TCHK_WEAK_PROTO, {NAMED}},
        {{}, "^ignoring return value of function", QVE_TCHK_DISCARD_RESULT, {NAMED}},
        {{}, "format specifies type " TY " but the argument has (?:underlying )?type " TY, QVE_TCHK_PRINTF_TYPE, {1, 2}},
        {{"-Wformat*"}, "", QVE_TCHK_PRINTF, {0}},
        {{"-Wreturn-type", ""}, "non-void function '([^']+)' should return a value", QVE_TCHK_RETURN_WITHOUT_VALUE, {1}},
        {{"-Wreturn-type", ""}, "void function '([^']+)' should not return a value", QVE_TCHK_VOID_RETURNS_VALUE, {1}},
        {{"-Wreturn-type"}, "", QVE_TCHK_NO_RETURN_VALUE, {}},
        {{}, "(?:implicit conversion|operand of \\? ) ?(?:loses integer precision|changes signedness|turns floating-point number into integer|loses floating-point precision): " TY " to " TY, QVE_TCHK_CONVERT_INT, {1, 2}},
        {{}, "implicit conversion from " TY " to " TY " changes value", QVE_TCHK_CONVERT_INT, {1, 2}},
        {{"-Wsign-compare"}, "comparison of integers of different signs: " TY " and " TY, QVE_TCHK_SIGN_COMPARE, {1, 2}},
        {{"-Wint-conversion"}, ASSIGNED, QVE_TCHK_CONVERT_INT_PTR, {2, 1}},
        {{"-Wint-conversion"}, PASSED, QVE_TCHK_CONVERT_INT_PTR, {1, 2}},
        {{"-Wpointer-to-int-cast", "-Wvoid-pointer-to-int-cast"}, "cast to smaller integer type " TY " from " TY, QVE_TCHK_CONVERT_INT_PTR, {2, 1}},
        {{"-Wint-to-pointer-cast"}, "cast to " TY " from smaller integer type " TY, QVE_TCHK_CONVERT_INT_PTR, {2, 1}},
        {{"-Wincompatible-pointer-types", "-Wincompatible-pointer-types-discards-qualifiers", "-Wincompatible-function-pointer-types", "-Wpointer-sign"}, ASSIGNED, QVE_TCHK_CONVERT_PTR, {2, 1}},
        {{"-Wincompatible-pointer-types", "-Wincompatible-pointer-types-discards-qualifiers", "-Wincompatible-function-pointer-types", "-Wpointer-sign"}, PASSED, QVE_TCHK_CONVERT_PTR, {1, 2}},
        {{"-Wunreachable-code"}, "", QVE_TCHK_UNREACHED, {}},
        {{"-Wimplicit-fallthrough"}, "", QVE_TCHK_FALL_THRU, {}},
        {{"-Wuninitialized", "-Wsometimes-uninitialized"}, "variable '([^']+)'", QVE_TCHK_UNINIT, {1}},
        {{"-Wunused-but-set-variable"}, "variable '([^']+)'", QVE_TCHK_SET_NOT_USED, {1}},
        {{"-Wunused-value", "-Wunused-comparison"}, "", QVE_TCHK_DISCARD_VALUE, {0}},
        {{"-Wincompatible-library-redeclaration", "-Wbuiltin-requires-header"}, "function '([^']+)'", QVE_TCHK_INTERFACE_DECL, {1}},
        {{""}, "use of undeclared identifier '([^']+)'", QVE_TCHK_UNDECLARED, {1}},
        {{""}, "'([^']+)' file not found", QVE_TCHK_HEADER_MISSING, {1}},
        {{""}, "conflicting types for '([^']+)'", QVE_TCHK_CONFLICTING_TYPES, {1}},
        {{""}, "redefinition of '([^']+)'", QVE_TCHK_REDEFINED, {1}},
        {{""}, "incomplete (?:definition of )?type '([^']+)'", QVE_TCHK_INCOMPLETE_TYPE, {1, 0}},
        {{"-Wmultichar"}, "", QVE_TCHK_MULTICHAR, {}},
        {{"-Wunknown-pragmas", "-Wignored-pragmas"}, "", QVE_TCHK_UNKNOWN_PRAGMA, {}},
        {{"-Wshift-count-overflow", "-Wshift-count-negative", "-Wshift-negative-value", "-Wshift-overflow"}, "", QVE_TCHK_SHIFT, {0}},
        {{"-Wlogical-op-parentheses", "-Wbitwise-op-parentheses"}, "'([^']+)' within '([^']+)'", QVE_TCHK_PRECEDENCE, {1, 2}},
        {{"-Wshift-op-parentheses", "-Wparentheses"}, "operator '([^']+)' has lower precedence than '([^']+)'", QVE_TCHK_PRECEDENCE, {2, 1}},
        {{"-Wparentheses"}, "^(\\S+) has lower precedence than (\\S+);", QVE_TCHK_PRECEDENCE, {1, 2}},
        {{"-Wparentheses"}, "using the result of an assignment as a condition", QVE_TCHK_ASSIGN_COND, {}},
    };
    // Compiled once, on first use, and never changed after.
    static const std::vector<std::pair<Rule, std::regex>> compiled = [] {
        std::vector<std::pair<Rule, std::regex>> made;
        for (const Rule &r : table)
            made.emplace_back(r, std::regex(r.pattern));
        return made;
    }();
    return compiled;
}

bool optionMatches(const Rule &r, const std::string &option)
{
    if (r.options.empty())
        return true;
    for (const char *o : r.options) {
        size_t n = std::strlen(o);
        if (n > 0 && o[n - 1] == '*' ? option.compare(0, n - 1, o, n - 1) == 0 : option == o)
            return true;
    }
    return false;
}

// Whether the diagnostic at loc is about a file-scope static variable.
bool staticVariableAt(CXTranslationUnit tu, CXSourceLocation loc)
{
    CXCursor c = clang_getCursor(tu, loc);
    return clang_getCursorKind(c) == CXCursor_VarDecl &&
           clang_getCursorKind(clang_getCursorSemanticParent(c)) == CXCursor_TranslationUnit &&
           clang_getCursorLinkage(c) == CXLinkage_Internal;
}

// Whether a note of the diagnostic points into a system header ("previous
// declaration is here").
bool previousInSystemHeader(CXDiagnostic d)
{
    CXDiagnosticSet notes = clang_getChildDiagnostics(d);
    bool sys = false;
    for (unsigned i = 0; i < clang_getNumDiagnosticsInSet(notes) && !sys; ++i) {
        CXDiagnostic n = clang_getDiagnosticInSet(notes, i);
        CXSourceLocation l = clang_getDiagnosticLocation(n);
        CXFile f;
        clang_getFileLocation(l, &f, nullptr, nullptr, nullptr);
        sys = f != nullptr && clang_Location_isInSystemHeader(l) != 0;
        clang_disposeDiagnostic(n);
    }
    return sys;
}

// The function or call a diagnostic at loc is about.
std::string namedAt(CXTranslationUnit tu, CXSourceLocation loc, CXSourceLocation &at)
{
    CXCursor c = clang_getCursor(tu, loc);
    // An expression's semantic parent is the function around it: a call is
    // named by what it calls.
    if (clang_isExpression(clang_getCursorKind(c))) {
        CXCursor callee = clang_getCursorReferenced(c);
        return clang_Cursor_isNull(callee) ? "" : cxText(clang_getCursorSpelling(callee));
    }
    for (int depth = 0; depth < 8 && !clang_Cursor_isNull(c); ++depth) {
        CXCursorKind k = clang_getCursorKind(c);
        if (k == CXCursor_FunctionDecl || k == CXCursor_CallExpr) {
            at = clang_getCursorLocation(c);
            return cxText(clang_getCursorSpelling(c));
        }
        if (k == CXCursor_TranslationUnit || clang_isInvalid(k))
            break;
        c = clang_getCursorSemanticParent(c);
    }
    return "";
}

} // namespace

int CheckLevels::of(const char *check) const
{
    int i = checkIndex(check);
    return i < 0 ? LEVEL_DONT : level[static_cast<size_t>(i)];
}

int checkIndex(const std::string &name)
{
    for (int i = 0; tchk_checks[i] != nullptr; ++i)
        if (name == tchk_checks[i])
            return i;
    return -1;
}

CheckLevels checkLevels(const TchkOptions &opts, const ModeInfo &mode)
{
    CheckLevels levels;
    for (const CheckInfo &c : checkInfo()) {
        std::vector<std::string> names = {c.name};
        for (const std::string &u : umbrellas(c.name))
            names.push_back(u);
        int level = -1;
        for (const auto *source : {&opts.checks, &mode.checks}) {
            for (const std::string &n : names) {
                auto it = source->find(n);
                if (level < 0 && it != source->end())
                    level = levelOf(it->second);
            }
        }
        if (level < 0)
            level = opts.noExtraPortability ? LEVEL_DONT : c.level;
        levels.level.push_back(level);
    }
    return levels;
}

std::vector<std::string> checkFlags(const CheckLevels &levels)
{
    std::vector<std::string> order;
    std::vector<bool> on;
    const std::vector<CheckInfo> &info = checkInfo();
    for (size_t i = 0; i < info.size(); ++i) {
        for (const char *f : info[i].flags) {
            size_t k = 0;
            while (k < order.size() && order[k] != f)
                ++k;
            if (k == order.size()) {
                order.push_back(f);
                on.push_back(false);
            }
            on[k] = on[k] || levels.level[i] != LEVEL_DONT;
        }
    }
    std::vector<std::string> flags;
    for (size_t k = 0; k < order.size(); ++k)
        flags.push_back((on[k] ? "-W" : "-Wno-") + order[k]);
    return flags;
}

std::string shownName(const std::string &path, const std::string &cwd)
{
    std::string n = path;
    for (size_t at; (at = n.find("/./")) != std::string::npos;)
        n.erase(at, 2);
    while (n.compare(0, 2, "./") == 0)
        n.erase(0, 2);
    if (!cwd.empty() && n.size() > cwd.size() + 1 && n.compare(0, cwd.size(), cwd) == 0 && n[cwd.size()] == '/')
        n = n.substr(cwd.size() + 1);
    return n;
}

void addAt(Findings &out, int level, const std::string &file, unsigned line, unsigned column, int entry,
           const std::vector<FindingParam> &params)
{
    if (level == LEVEL_DONT)
        return;
    Finding f;
    f.error = level == LEVEL_CHECK;
    f.file = file;
    f.line = line;
    f.column = column;
    f.entry = entry;
    f.params = params;
    addFinding(out, f);
}

void frontEndFindings(CXTranslationUnit tu, const CheckLevels &levels, const std::string &cwd,
                      const std::string &hidden, Findings &out)
{
    unsigned n = clang_getNumDiagnostics(tu);
    for (unsigned i = 0; i < n; ++i) {
        CXDiagnostic d = clang_getDiagnostic(tu, i);
        CXDiagnosticSeverity sev = clang_getDiagnosticSeverity(d);
        CXSourceLocation loc = clang_getDiagnosticLocation(d);
        CXFile file = nullptr;
        unsigned line = 0, column = 0;
        clang_getFileLocation(loc, &file, &line, &column, nullptr);
        std::string path = file != nullptr ? cxText(clang_getFileName(file)) : "";
        bool system = file != nullptr && clang_Location_isInSystemHeader(loc) != 0;
        if (sev < CXDiagnostic_Warning || (system && sev == CXDiagnostic_Warning) ||
            (!hidden.empty() && path == hidden)) {
            clang_disposeDiagnostic(d);
            continue;
        }
        std::string message = cxText(clang_getDiagnosticSpelling(d));
        std::string option = cxText(clang_getDiagnosticOption(d, nullptr));
        bool error = sev >= CXDiagnostic_Error;
        const char *owner = ownerOf(option, option == "-Wunused-variable" && staticVariableAt(tu, loc));
        int entry = QVE_TCHK_FRONTEND;
        std::vector<FindingParam> params = {textParam(message)};
        for (const auto &[rule, re] : rules()) {
            if (!optionMatches(rule, option))
                continue;
            std::smatch m;
            if (rule.pattern[0] != '\0' && !std::regex_search(message, m, re))
                continue;
            entry = rule.entry;
            params.clear();
            for (int g : rule.groups) {
                if (g == NAMED) {
                    // The record points at the name, not at the parenthesis.
                    CXSourceLocation at = loc;
                    std::string name = namedAt(tu, loc, at);
                    params.push_back(textParam(name.empty() ? "?" : name));
                    clang_getFileLocation(at, nullptr, &line, &column, nullptr);
                } else {
                    params.push_back(textParam(g == 0 ? message : m[static_cast<size_t>(g)].str()));
                }
            }
            if (entry == QVE_TCHK_DISCARD_RESULT)
                owner = "discard_func_ret";
            break;
        }
        if (entry == QVE_TCHK_FRONTEND && extensionOption(option, message))
            entry = QVE_TCHK_EXTENSION;
        if (option == "-Wunused-variable" || (owner != nullptr && std::strcmp(owner, "unused_static") == 0)) {
            std::smatch m;
            static const std::regex quoted("'([^']+)'");
            std::string id = std::regex_search(message, m, quoted) ? m[1].str() : message;
            entry = owner != nullptr && std::strcmp(owner, "unused_static") == 0 ? QVE_TCHK_UNUSED_STATIC
                                                                                : QVE_TCHK_UNUSED_VAR;
            params = {textParam(id)};
        }
        // A standard's own function declared again with another type.
        if (entry == QVE_TCHK_CONFLICTING_TYPES && previousInSystemHeader(d))
            entry = QVE_TCHK_INTERFACE_DECL;
        int level = error ? LEVEL_CHECK : LEVEL_WARN;
        if (owner != nullptr && !error)
            level = levels.of(owner);
        std::string shown = file != nullptr ? shownName(path, cwd) : "";
        addAt(out, level, shown, line, column, entry, params);
        clang_disposeDiagnostic(d);
    }
}
