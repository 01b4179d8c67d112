#include "guards.h"

#include "frontend.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <sys/stat.h>

namespace {

struct Walk {
    UnitConditions *uc;
    std::map<std::pair<CXFile, unsigned>, CXFile> taken; // every #include the unit went through
};

void onInclusion(CXFile included, CXSourceLocation *stack, unsigned len, CXClientData data)
{
    Walk &w = *static_cast<Walk *>(data);
    UnitConditions &uc = *w.uc;
    if (len == 0)
        return;
    CXFile from;
    unsigned line, col, off;
    clang_getExpansionLocation(stack[0], &from, &line, &col, &off);
    if (from == nullptr)
        return;
    w.taken.emplace(std::make_pair(from, line), included);
    if (uc.includedAt.count(included) == 0)
        uc.includedAt[included] = {from, line};
}

const FileConditions &fileConditions(UnitConditions &uc, CXFile f)
{
    auto it = uc.files.find(f);
    if (it != uc.files.end())
        return it->second;
    size_t size = 0;
    const char *text = clang_getFileContents(uc.tu, f, &size);
    return uc.files.emplace(f, scanConditions(text, size)).first->second;
}

// The macro's body as one word, or "()" for a function-like macro.
std::string macroValue(CXTranslationUnit tu, CXCursor def)
{
    if (clang_Cursor_isMacroFunctionLike(def))
        return "()";
    CXToken *tokens = nullptr;
    unsigned n = 0;
    clang_tokenize(tu, clang_getCursorExtent(def), &tokens, &n);
    std::string v;
    for (unsigned i = 1; i < n; ++i)
        for (char c : cxText(clang_getTokenSpelling(tu, tokens[i])))
            if (c != ' ' && c != '\t')
                v += c;
    clang_disposeTokens(tu, tokens, n);
    return v;
}

// A symbol line longer than the loader's piece would be read as two
// lines: a condition keeps its first conjuncts within a budget. Fewer
// conjuncts can only make a use count where it might not, never the
// other way.
const size_t CONDITION_BUDGET = 1200;
const size_t CONFIG_BUDGET = 400;
const size_t OWN_BUDGET = 400;

std::string joinConjuncts(const std::vector<std::string> &cond)
{
    std::string text;
    for (const std::string &c : cond) {
        if (text.size() + c.size() + 2 > CONDITION_BUDGET)
            break;
        text += (text.empty() ? "" : "&&") + c;
    }
    return text;
}

std::string joinAll(const std::vector<std::string> &cond)
{
    std::string text;
    for (const std::string &c : cond)
        text += (text.empty() ? "" : "&&") + c;
    return text;
}

bool reaches(const UnitDefinition &d, CXFile f, unsigned line)
{
    return d.file != f || d.line < line;
}

// What a macro is on one platform, for the uses at one place: "?" not
// known, "u" undefined, a number in decimal, "n" a number not known but
// not 0, "d" defined to something else. Worked out through the program's
// own definitions of it, when they lie in branches on the platform macros:
// a macro defined on the command line, by a system header or under other
// conditions alone stays unknown.
struct Resolver {
    UnitConditions &uc;
    const std::unordered_map<std::string, CXCursor> &macros;
    CXFile file;
    unsigned line;
    std::unordered_map<std::string, std::string> memo; // "MACRO platform"
    std::unordered_map<std::string, int> dependent;
};

const int MAX_DEPTH = 8;

std::string macroOn(Resolver &r, const std::string &m, size_t platform, int depth);

// An integer constant as #if reads it (suffixes aside), into v.
bool integerText(std::string t, long long &v)
{
    while (t.size() > 2 && t.front() == '(' && t.back() == ')')
        t = t.substr(1, t.size() - 2);
    if (t.empty() || std::isdigit(static_cast<unsigned char>(t[0])) == 0)
        return false;
    char *end = nullptr;
    v = std::strtoll(t.c_str(), &end, 0);
    return end != nullptr && t.find_first_not_of("uUlL", static_cast<size_t>(end - t.c_str())) == std::string::npos;
}

// The value of a code in #if: an undefined name is 0.
bool codeNumber(const std::string &code, long long &v)
{
    if (code == "u") {
        v = 0;
        return true;
    }
    return code != "?" && code != "d" && integerText(code, v);
}

int codeAtom(const std::string &code, const std::string &atom)
{
    if (atom.compare(0, 8, "defined(") == 0)
        return code == "?" ? -1 : code == "u" ? 0 : 1;
    long long v;
    if (code == "n")
        return 1;
    return codeNumber(code, v) ? v != 0 : -1;
}

// "[M>=200809L]", "[2<M]": a comparison of one macro with a constant.
bool comparison(const std::string &atom, std::string &macro, std::string &op, long long &constant, bool &macroLeft)
{
    if (atom.size() < 3 || atom.front() != '[' || atom.back() != ']')
        return false;
    std::string in = atom.substr(1, atom.size() - 2);
    for (const char *o : {">=", "<=", "==", "!=", ">", "<"}) {
        size_t at = in.find(o);
        if (at == std::string::npos)
            continue;
        std::string a = in.substr(0, at), b = in.substr(at + std::string(o).size());
        op = o;
        if (testedMacro(a) == a && !a.empty() && integerText(b, constant)) {
            macro = a;
            macroLeft = true;
            return true;
        }
        if (testedMacro(b) == b && !b.empty() && integerText(a, constant)) {
            macro = b;
            macroLeft = false;
            return true;
        }
        return false;
    }
    return false;
}

int compare(long long a, const std::string &op, long long b)
{
    if (op == ">=")
        return a >= b;
    if (op == "<=")
        return a <= b;
    if (op == "==")
        return a == b;
    if (op == "!=")
        return a != b;
    if (op == ">")
        return a > b;
    return a < b;
}

int atomOn(Resolver &r, const std::string &atom, size_t platform, int depth)
{
    std::string m = testedMacro(atom), op;
    long long constant = 0, v = 0;
    bool left = true;
    if (m.empty() && comparison(atom, m, op, constant, left)) {
        if (!codeNumber(macroOn(r, m, platform, depth), v))
            return -1;
        return left ? compare(v, op, constant) : compare(constant, op, v);
    }
    if (m.empty())
        return -1;
    return codeAtom(macroOn(r, m, platform, depth), atom);
}

// Whether a definition of m lies in a branch on a platform macro, or on a
// macro that does.
bool platformDependent(Resolver &r, const std::string &m, int depth)
{
    if (r.uc.table == nullptr)
        return false;
    if (r.uc.table->macros.count(m) != 0)
        return true;
    auto known = r.dependent.find(m);
    if (known != r.dependent.end())
        return known->second == 1;
    auto defs = r.uc.definitions.find(m);
    if (depth > MAX_DEPTH || defs == r.uc.definitions.end())
        return false;
    r.dependent[m] = 0; // a cycle answers no
    bool yes = false;
    for (const UnitDefinition &d : defs->second)
        for (const std::string &n : conditionMacros(d.cond))
            yes = yes || (n != m && platformDependent(r, n, depth + 1));
    r.dependent[m] = yes ? 1 : 0;
    return yes;
}

bool programMacroLive(Resolver &r, const std::string &m)
{
    auto it = r.macros.find(m);
    if (it == r.macros.end())
        return true;
    CXFile f = nullptr;
    clang_getFileLocation(clang_getCursorLocation(it->second), &f, nullptr, nullptr, nullptr);
    return f != nullptr && !r.uc.isSystem(f);
}

// The program's definitions of m that reach the place, in the order the
// front end reads them: those of the other files first (headers come
// before the code that uses them), then the file's own above the place.
std::vector<const UnitDefinition *> reaching(Resolver &r, const std::vector<UnitDefinition> &defs)
{
    std::vector<const UnitDefinition *> out;
    for (const UnitDefinition &d : defs)
        if (d.file != r.file)
            out.push_back(&d);
    for (const UnitDefinition &d : defs)
        if (d.file == r.file && d.line < r.line)
            out.push_back(&d);
    return out;
}

// What m is on the platform at the place, and which of its definitions
// is in effect there (null: none, or not known when known is false). The
// definitions are taken in order, each where its branch holds: a fallback
// ("#ifndef M" / "#define M") where none before it did.
std::string macroState(Resolver &r, const std::string &m, size_t platform, int depth,
                       const UnitDefinition **effective, bool *known)
{
    *effective = nullptr;
    *known = false;
    auto defs = r.uc.definitions.find(m);
    if (depth > MAX_DEPTH || defs == r.uc.definitions.end() || !programMacroLive(r, m) ||
        !platformDependent(r, m, depth))
        return "?";
    std::string state = r.uc.systemName && r.uc.systemName(m) ? "?" : "u";
    *known = state != "?";
    for (const UnitDefinition *d : reaching(r, defs->second)) {
        auto atom = [&](const std::string &a) {
            return testedMacro(a) == m ? codeAtom(state, a) : atomOn(r, a, platform, depth + 1);
        };
        int v = conditionValue(joinAll(d->cond), atom);
        if (v == 0)
            continue;
        std::string value = "u";
        long long number = 0;
        if (!d->undef && (d->body.empty() || d->body == "()")) {
            value = "d";
        } else if (!d->undef && integerText(d->body, number)) {
            value = std::to_string(number);
        } else if (!d->undef) {
            int b = conditionValue(joinAll(parseCondition(d->body)),
                                   [&](const std::string &a) { return atomOn(r, a, platform, depth + 1); });
            value = b == 1 ? "1" : b == 0 ? "0" : "d";
        }
        if (v == 1) {
            state = value;
            *effective = d->undef ? nullptr : d;
            *known = true;
        } else {
            state = state == value ? state : "?";
            *known = false;
        }
    }
    return state;
}

std::string macroOn(Resolver &r, const std::string &m, size_t platform, int depth)
{
    const PlatformMacros *table = r.uc.table;
    if (table == nullptr || platform >= table->platforms.size())
        return "?";
    auto plat = table->macros.find(m);
    if (plat != table->macros.end()) {
        // Defined, to a number the table does not say (__GLIBC__ is 2).
        for (const std::string &p : plat->second)
            if (p == table->platforms[platform])
                return "n";
        return "u";
    }
    std::string key = m + " " + std::to_string(platform);
    auto done = r.memo.find(key);
    if (done != r.memo.end())
        return done->second;
    r.memo[key] = "?"; // a cycle is unknown
    const UnitDefinition *effective;
    bool known;
    std::string c = macroState(r, m, platform, depth, &effective, &known);
    return r.memo[key] = c;
}

// Whether the definition of m at (f, line) is the one in effect at the
// place on the platform: 1, 0, or -1 when it cannot be told.
int definitionOn(Resolver &r, const std::string &m, CXFile f, unsigned line, size_t platform)
{
    if (r.uc.table == nullptr || platform >= r.uc.table->platforms.size())
        return -1;
    const UnitDefinition *effective;
    bool known;
    macroState(r, m, platform, 0, &effective, &known);
    if (!known)
        return -1;
    return effective != nullptr && effective->file == f && effective->line == line ? 1 : 0;
}

// The condition under which one of the program's own definitions of name
// (a macro other than a fallback, a function or a variable) that reach the
// place holds; "" when there is none.
std::string ownCondition(UnitConditions &uc, CXFile f, unsigned line, const std::string &name)
{
    std::vector<std::string> alternatives;
    for (const auto *all : {&uc.definitions, &uc.declarations}) {
        auto defs = all->find(name);
        if (defs == all->end())
            continue;
        for (const UnitDefinition &d : defs->second) {
            if (d.undef || d.fallback || !reaches(d, f, line))
                continue;
            std::string c = joinAll(d.cond);
            if (std::find(alternatives.begin(), alternatives.end(), c.empty() ? "1" : c) == alternatives.end())
                alternatives.push_back(c.empty() ? std::string("1") : c);
        }
    }
    if (alternatives.empty())
        return "";
    if (alternatives.size() == 1)
        return alternatives[0];
    std::string text;
    for (const std::string &a : alternatives)
        text += (text.empty() ? "(" : "||(") + a + ")";
    return text;
}

// The "pm:" words of the macros, each after sep.
std::string macroWords(Resolver &r, const std::vector<std::string> &tested, const char *sep)
{
    std::string resolved;
    for (const std::string &m : tested) {
        if (r.uc.table->macros.count(m) != 0)
            continue;
        std::string values;
        for (size_t p = 0; p < r.uc.table->platforms.size(); ++p) {
            std::string c = macroOn(r, m, p, 0);
            if (c != "?")
                values += (values.empty() ? "" : ",") + r.uc.table->platforms[p] + ":" + c;
        }
        std::string word = sep + ("pm:" + m) + "=" + values;
        if (values.empty() || resolved.size() + word.size() > CONFIG_BUDGET)
            continue;
        resolved += word;
    }
    return resolved;
}

// Whether a tested macro is the system's: the headers define it in this
// check, and no file of the program does (nor the command line). A
// platform that lacks such a macro does not compile a branch that needs it.
bool systemTest(UnitConditions &uc, const std::unordered_map<std::string, CXCursor> &macros, const std::string &m)
{
    if ((uc.table != nullptr && uc.table->macros.count(m) != 0) || uc.definitions.count(m) != 0 || configMacro(m))
        return false;
    auto it = macros.find(m);
    if (it == macros.end())
        return false;
    CXFile f = nullptr;
    clang_getFileLocation(clang_getCursorLocation(it->second), &f, nullptr, nullptr, nullptr);
    return f != nullptr && uc.isSystem(f);
}

size_t platformIndex(const UnitConditions &uc, const std::string &platform)
{
    if (uc.table == nullptr)
        return 0;
    size_t i = 0;
    while (i < uc.table->platforms.size() && uc.table->platforms[i] != platform)
        ++i;
    return i;
}

// The program's own headers that a branch the unit did not compile
// includes (git's "#if defined(__MINGW32__) #include "compat/mingw.h""):
// what they define and declare is the program's on the platforms where that
// branch holds, at the place of the #include. They are read from their
// text, found beside the including file or under the places the unit's own
// headers were found in (its -I), the system's headers never.
struct Alternates {
    UnitConditions &uc;
    std::vector<std::string> roots;
    std::set<std::string> seen;
    size_t files = 0;
};

const int ALTERNATE_DEPTH = 6;
const size_t ALTERNATE_FILES = 64;
const off_t ALTERNATE_BYTES = 1 << 20;

std::string fileName(CXFile f)
{
    return cxText(clang_getFileName(f));
}

std::string dirName(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string found(const Alternates &a, const Inclusion &inc, const std::string &from)
{
    if (inc.name.empty() || inc.name[0] == '/')
        return "";
    std::vector<std::string> places;
    if (!inc.angled)
        places.push_back(dirName(from));
    places.insert(places.end(), a.roots.begin(), a.roots.end());
    for (const std::string &dir : places) {
        std::string path = dir + "/" + inc.name;
        struct stat st;
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= ALTERNATE_BYTES) {
            char *real = realpath(path.c_str(), nullptr);
            std::string r = real != nullptr ? real : path;
            std::free(real);
            return r;
        }
    }
    return "";
}

void readAlternate(Alternates &a, const std::string &path, const std::vector<std::string> &cond, CXFile at,
                   unsigned line, int depth)
{
    if (depth > ALTERNATE_DEPTH || a.files >= ALTERNATE_FILES || !a.seen.insert(path).second)
        return;
    ++a.files;
    std::ifstream in(path, std::ios::binary);
    std::stringstream buf;
    buf << in.rdbuf();
    std::string text = buf.str();
    FileConditions fc = scanConditions(text.data(), text.size());
    auto within = [&](const std::vector<std::string> &inner) {
        std::vector<std::string> all = cond;
        for (const std::string &c : inner)
            if (std::find(all.begin(), all.end(), c) == all.end())
                all.push_back(c);
        return all;
    };
    for (const MacroDefinition &d : fc.definitions) {
        UnitDefinition u;
        u.file = at;
        u.line = line;
        u.undef = d.undef;
        u.body = d.body;
        u.cond = within(d.cond);
        a.uc.definitions[d.name].push_back(std::move(u));
    }
    auto declared = [&](const std::string &name, unsigned where) {
        UnitDefinition u;
        u.file = at;
        u.line = line;
        u.cond = within(conditionAt(fc, where));
        a.uc.declarations[name].push_back(std::move(u));
    };
    for (const MacroDefinition &d : fc.declarations)
        declared(d.name, d.line);
    for (const auto &[name, where] : typeNames(text.data(), text.size()))
        declared(name, where);
    for (const Inclusion &inc : fc.includes) {
        std::string next = found(a, inc, path);
        if (!next.empty())
            readAlternate(a, next, within(conditionAt(fc, inc.line)), at, line, depth + 1);
    }
}

void alternateBranches(UnitConditions &uc, const std::vector<CXFile> &program,
                       const std::map<std::pair<CXFile, unsigned>, CXFile> &taken)
{
    Alternates a{uc, {}, {}, 0};
    std::vector<std::pair<std::string, CXFile>> files;
    for (CXFile f : program) {
        std::string name = fileName(f);
        char *real = realpath(name.c_str(), nullptr);
        a.seen.insert(real != nullptr ? real : name);
        std::free(real);
        files.emplace_back(name, f);
    }
    std::sort(files.begin(), files.end(),
              [](const auto &x, const auto &y) { return x.first < y.first; });
    // The places the unit's own headers were found in, from how they were
    // named: "compat/obstack.h" found as /src/compat/obstack.h says /src.
    for (const auto &[name, f] : files)
        for (const Inclusion &inc : fileConditions(uc, f).includes) {
            auto it = taken.find({f, inc.line});
            if (it == taken.end() || uc.isSystem(it->second))
                continue;
            std::string path = fileName(it->second);
            if (path.size() > inc.name.size() + 1 && path.compare(path.size() - inc.name.size(), inc.name.size(), inc.name) == 0 &&
                path[path.size() - inc.name.size() - 1] == '/') {
                std::string root = path.substr(0, path.size() - inc.name.size() - 1);
                if (std::find(a.roots.begin(), a.roots.end(), root) == a.roots.end())
                    a.roots.push_back(root);
            }
        }
    for (const auto &[name, f] : files)
        for (const Inclusion &inc : fileConditions(uc, f).includes) {
            if (taken.count({f, inc.line}) != 0)
                continue;
            std::string path = found(a, inc, name);
            if (!path.empty())
                readAlternate(a, path, conditionOf(uc, f, inc.line), f, inc.line, 1);
        }
}

} // namespace

bool useCountsOn(UnitConditions &uc, CXFile f, unsigned line, const std::string &name, const std::string &platform,
                 const std::unordered_map<std::string, CXCursor> &macros, const Places &spelled,
                 const std::function<bool(const std::string &)> &lacks)
{
    Resolver r{uc, macros, f, line, {}, {}};
    size_t p = platformIndex(uc, platform);
    // The platform lacks name: a test of it is false there, as is one of a
    // system macro it lacks.
    auto atom = [&](const std::string &a) {
        std::string m = testedMacro(a);
        if (m == name || (!m.empty() && lacks && systemTest(uc, macros, m) && lacks(m)))
            return 0;
        return atomOn(r, a, p, 0);
    };
    if (conditionValue(joinAll(conditionOf(uc, f, line)), atom) == 0)
        return false;
    for (const SpelledIn &s : spelled)
        if (definitionOn(r, s.macro, s.file, s.line, p) == 0)
            return false;
    auto fb = uc.fallbacks.find(name);
    if (fb != uc.fallbacks.end() && (fb->second.first != f || fb->second.second < line))
        return false;
    std::string own = ownCondition(uc, f, line, name);
    return own.empty() || conditionValue(own, atom) != 1;
}

bool inclusionCountsOn(UnitConditions &uc, CXFile f, unsigned line, const std::string &header,
                       const std::string &platform, const std::unordered_map<std::string, CXCursor> &macros,
                       const std::function<bool(const std::string &)> &lacks)
{
    Resolver r{uc, macros, f, line, {}, {}};
    size_t p = platformIndex(uc, platform);
    auto atom = [&](const std::string &a) {
        if (a == "[__has_include(<" + header + ">)]" || a == "[__has_include_next(<" + header + ">)]")
            return 0;
        std::string m = testedMacro(a);
        if (!m.empty() && lacks && systemTest(uc, macros, m) && lacks(m))
            return 0;
        return atomOn(r, a, p, 0);
    };
    return conditionValue(joinAll(conditionOf(uc, f, line)), atom) != 0;
}

bool configMacro(const std::string &name)
{
    for (const char *prefix : {"HAVE_", "USE_", "ENABLE_"})
        if (name.compare(0, std::string(prefix).size(), prefix) == 0)
            return true;
    return false;
}

void conditionsInit(UnitConditions &uc, CXTranslationUnit tu, std::function<bool(CXFile)> isSystem,
                    std::function<bool(const std::string &)> systemName, const PlatformMacros *table)
{
    uc.tu = tu;
    uc.isSystem = std::move(isSystem);
    uc.systemName = std::move(systemName);
    uc.table = table;
    Walk w{&uc, {}};
    clang_getInclusions(tu, onInclusion, &w);
    // Every program file the unit read, the main file among them: their
    // fallbacks hold for the files read after them.
    std::vector<CXFile> program;
    CXFile main = clang_getFile(tu, cxText(clang_getTranslationUnitSpelling(tu)).c_str());
    if (main != nullptr)
        program.push_back(main);
    for (const auto &[f, at] : uc.includedAt)
        if (!uc.isSystem(f))
            program.push_back(f);
    for (CXFile f : program) {
        const FileConditions &fc = fileConditions(uc, f);
        for (const auto &[name, line] : fc.fallbacks)
            uc.fallbacks.emplace(name, std::make_pair(f, line));
        for (const MacroDefinition &d : fc.definitions) {
            UnitDefinition u;
            u.file = f;
            u.line = d.line;
            u.undef = d.undef;
            u.body = d.body;
            for (const auto &fb : fc.fallbacks)
                u.fallback = u.fallback || (fb.first == d.name && fb.second == d.line);
            u.cond = conditionOf(uc, f, d.line);
            uc.definitions[d.name].push_back(std::move(u));
        }
        for (const MacroDefinition &d : fc.declarations) {
            UnitDefinition u;
            u.file = f;
            u.line = d.line;
            u.cond = conditionOf(uc, f, d.line);
            uc.declarations[d.name].push_back(std::move(u));
        }
    }
    alternateBranches(uc, program, w.taken);
}

std::string inclusionCondition(UnitConditions &uc, CXFile f, unsigned line,
                               const std::unordered_map<std::string, CXCursor> &macros)
{
    std::vector<std::string> cond = conditionOf(uc, f, line);
    std::string text = joinConjuncts(cond);
    if (text.empty() || uc.table == nullptr)
        return text;
    // The field holds no white space: the words follow the condition after
    // a ";", which no condition's text holds before "pm:".
    Resolver r{uc, macros, f, line, {}, {}};
    return text + macroWords(r, conditionMacros(cond), ";");
}

std::vector<std::string> conditionOf(UnitConditions &uc, CXFile f, unsigned line)
{
    std::vector<std::string> all;
    for (int depth = 0; f != nullptr && depth < 64 && !uc.isSystem(f); ++depth) {
        for (const std::string &c : conditionAt(fileConditions(uc, f), line)) {
            bool known = false;
            for (const std::string &a : all)
                known = known || a == c;
            if (!known)
                all.push_back(c);
        }
        auto it = uc.includedAt.find(f);
        if (it == uc.includedAt.end())
            break;
        f = it->second.first;
        line = it->second.second;
    }
    return all;
}

std::string useNote(UnitConditions &uc, CXFile f, unsigned line, const std::string &name,
                    const std::unordered_map<std::string, CXCursor> &macros, const Places &spelled)
{
    std::vector<std::string> cond = conditionOf(uc, f, line);
    std::string text = joinConjuncts(cond), note;
    if (!text.empty())
        note = "if:" + text;
    auto fb = uc.fallbacks.find(name);
    if (fb != uc.fallbacks.end() && (fb->second.first != f || fb->second.second < line))
        note += std::string(note.empty() ? "" : " ") + "fallback";
    // A condition too long to write whole is left out: fewer conjuncts
    // would make the program's own definition hold where it may not.
    std::string own = ownCondition(uc, f, line, name);
    if (!own.empty() && own.size() <= OWN_BUDGET)
        note += " own:" + own;
    else
        own.clear();
    std::vector<std::string> tested = conditionMacros(cond);
    for (const std::string &m : conditionMacros({own}))
        if (std::find(tested.begin(), tested.end(), m) == tested.end())
            tested.push_back(m);
    if (uc.table != nullptr) {
        Resolver r{uc, macros, f, line, {}, {}};
        std::string resolved = macroWords(r, tested, " ");
        for (const SpelledIn &s : spelled) {
            std::string values;
            for (size_t p = 0; p < uc.table->platforms.size(); ++p) {
                int v = definitionOn(r, s.macro, s.file, s.line, p);
                if (v >= 0)
                    values += (values.empty() ? "" : ",") + uc.table->platforms[p] + ":" + (v == 1 ? "1" : "0");
            }
            std::string word = " via:" + s.macro + "=" + values;
            if (values.empty() || resolved.size() + word.size() > CONFIG_BUDGET)
                continue;
            resolved += word;
        }
        note += resolved;
    }
    std::string system;
    for (const std::string &m : conditionMacros(cond))
        if (systemTest(uc, macros, m) && system.size() + m.size() + 1 <= CONFIG_BUDGET)
            system += (system.empty() ? " sys:" : ",") + m;
    note += system;
    std::string config;
    for (const std::string &m : conditionMacros(cond)) {
        if (!configMacro(m))
            continue;
        auto it = macros.find(m);
        std::string word = " cfg:" + m + (it != macros.end() ? "=" + macroValue(uc.tu, it->second) : "");
        if (config.size() + word.size() > CONFIG_BUDGET)
            break;
        config += word;
    }
    note += config;
    if (!note.empty() && note[0] == ' ')
        note.erase(0, 1);
    return note;
}
