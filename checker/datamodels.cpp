#include "datamodels.h"

#include "frontend.h"
#include "modeltable.h"
#include "tchk_entries.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

namespace {

// Where a format call's format and its variable arguments stand.
struct FormatUse {
    bool scan = false;
    int format = -1;   // 0-based; -1: no format function
    int first = -1;    // the first variable argument
};

} // namespace

struct ModelWalk {
    CXTranslationUnit tu;
    ModelSettings s;
    const std::string *cwd;
    const std::string *hidden;
    Findings *out;
    std::unordered_map<const void *, FormatUse> formats;     // by the callee's declaration
    // The program's macros, read only when a check asks for one: their
    // definitions, by name once asked, and the bodies asked for.
    std::vector<CXCursor> macroDefs;
    bool macrosNamed = false;
    std::unordered_map<std::string, CXCursor> macroNamed;
    std::unordered_map<std::string, std::vector<std::string>> macros;
    std::set<std::pair<std::string, unsigned>> lines;  // where a finding was made
    size_t before = 0;  // the findings there were before
    std::string result;  // the standard name of the result of the function being walked
};

namespace {

using Walk = ModelWalk;

std::vector<std::string> tokens(CXTranslationUnit tu, CXSourceRange r);

// The words of a program macro's definition (its name first), or null.
// The names are read on the first question, and with them the program's
// own _FILE_OFFSET_BITS and _TIME_BITS.
const std::vector<std::string> *macroBody(Walk &w, const std::string &name)
{
    if (!w.macrosNamed) {
        w.macrosNamed = true;
        for (CXCursor m : w.macroDefs) {
            std::string n = cxText(clang_getCursorSpelling(m));
            w.macroNamed[n] = m;
            if (n == "_FILE_OFFSET_BITS" || n == "_TIME_BITS") {
                std::vector<std::string> t = tokens(w.tu, clang_getCursorExtent(m));
                if (t.size() == 2 && t[1] == "64")
                    (n == "_TIME_BITS" ? w.s.time64 : w.s.fileOffset64) = true;
            }
        }
    }
    auto known = w.macros.find(name);
    if (known != w.macros.end())
        return &known->second;
    auto m = w.macroNamed.find(name);
    if (m == w.macroNamed.end())
        return nullptr;
    return &(w.macros[name] = tokens(w.tu, clang_getCursorExtent(m->second)));
}

bool identifierWord(const std::string &t)
{
    return !t.empty() && (std::isalpha(static_cast<unsigned char>(t[0])) || t[0] == '_');
}

// Whether a word is, or is a macro of the program that reaches, a PRI or
// SCN macro of <inttypes.h>.
bool reachesPri(Walk &w, const std::string &word, int depth = 0)
{
    if (word.compare(0, 3, "PRI") == 0 || word.compare(0, 3, "SCN") == 0)
        return true;
    if (depth > 4 || !identifierWord(word))
        return false;
    const std::vector<std::string> *body = macroBody(w, word);
    if (body == nullptr)
        return false;
    for (size_t i = 1; i < body->size(); ++i)
        if ((*body)[i] != word && reachesPri(w, (*body)[i], depth + 1))
            return true;
    return false;
}

// A type on one model of the table.
struct OnModel {
    std::string base;
    int bits = 0;
};

bool place(Walk &w, CXCursor c, std::string &file, unsigned &line, unsigned &column)
{
    CXSourceLocation loc = clang_getCursorLocation(c);
    if (clang_Location_isInSystemHeader(loc))
        return false;
    // What a system macro spells (SIZE_MAX's 18446744073709551615UL) is
    // the platform's own, wherever the program expands it.
    CXFile spelledIn = nullptr;
    unsigned sl, sc;
    clang_getSpellingLocation(loc, &spelledIn, &sl, &sc, nullptr);
    if (spelledIn != nullptr && clang_Location_isInSystemHeader(clang_getLocation(w.tu, spelledIn, sl, sc)))
        return false;
    // Through a macro argument (BYTES2CU(SIZE_MAX - n)) only the extent
    // still points at the system header.
    if (clang_Location_isInSystemHeader(clang_getRangeStart(clang_getCursorExtent(c))))
        return false;
    CXFile f = nullptr;
    clang_getExpansionLocation(loc, &f, &line, &column, nullptr);
    if (f == nullptr)
        return false;
    file = cxText(clang_getFileName(f));
    if (!w.hidden->empty() && file == *w.hidden)
        return false;
    file = shownName(file, *w.cwd);
    return true;
}

void report(Walk &w, CXCursor at, int entry, const std::vector<std::string> &params)
{
    std::string file;
    unsigned line, column;
    if (!place(w, at, file, line, column))
        return;
    std::vector<FindingParam> p;
    for (const std::string &t : params)
        p.push_back(textParam(t));
    addAt(*w.out, w.s.level, file, line, column, entry, p);
    w.lines.insert({file, line});
}

std::vector<std::string> tokens(CXTranslationUnit tu, CXSourceRange r)
{
    CXToken *t = nullptr;
    unsigned n = 0;
    clang_tokenize(tu, r, &t, &n);
    std::vector<std::string> words;
    for (unsigned i = 0; i < n; ++i)
        words.push_back(cxText(clang_getTokenSpelling(tu, t[i])));
    clang_disposeTokens(tu, t, n);
    return words;
}

std::vector<CXCursor> children(CXCursor c)
{
    std::vector<CXCursor> v;
    clang_visitChildren(
        c,
        [](CXCursor child, CXCursor, CXClientData d) {
            static_cast<std::vector<CXCursor> *>(d)->push_back(child);
            return CXChildVisit_Continue;
        },
        &v);
    return v;
}

// Up to two children of a cursor, without a list: answers how many it has
// (2 meaning two or more).
int firstChildren(CXCursor c, CXCursor out[2])
{
    struct Acc {
        CXCursor *out;
        int n;
    } acc{out, 0};
    clang_visitChildren(
        c,
        [](CXCursor child, CXCursor, CXClientData d) {
            Acc &a = *static_cast<Acc *>(d);
            if (a.n < 2)
                a.out[a.n] = child;
            return ++a.n < 3 ? CXChildVisit_Continue : CXChildVisit_Break;
        },
        &acc);
    return acc.n > 2 ? 3 : acc.n;
}

// The expression as the program wrote it: below the implicit conversions
// and parentheses the front end puts around it.
CXCursor written(CXCursor c)
{
    for (int depth = 0; depth < 16; ++depth) {
        CXCursorKind k = clang_getCursorKind(c);
        if (k != CXCursor_UnexposedExpr && k != CXCursor_ParenExpr)
            break;
        CXCursor ch[2];
        if (firstChildren(c, ch) != 1 || !clang_isExpression(clang_getCursorKind(ch[0])))
            break;
        c = ch[0];
    }
    return c;
}

const char *builtinName(CXTypeKind k)
{
    switch (k) {
    case CXType_Char_S:
    case CXType_Char_U: return "char";
    case CXType_SChar: return "signed char";
    case CXType_UChar: return "unsigned char";
    case CXType_Short: return "short";
    case CXType_UShort: return "unsigned short";
    case CXType_Int: return "int";
    case CXType_UInt: return "unsigned int";
    case CXType_Long: return "long";
    case CXType_ULong: return "unsigned long";
    case CXType_LongLong: return "long long";
    case CXType_ULongLong: return "unsigned long long";
    case CXType_LongDouble: return "long double";
    case CXType_Pointer: return "pointer";
    default: return "";
    }
}

// The standard name a type stands for: each typedef followed until a type
// of the table ("size_t") or a built-in one ("unsigned long"); "" for
// anything else.
std::string standardName(CXType t)
{
    for (int depth = 0; depth < 32; ++depth) {
        if (t.kind == CXType_Elaborated) {
            t = clang_Type_getNamedType(t);
            continue;
        }
        if (t.kind != CXType_Typedef)
            break;
        std::string name = cxText(clang_getTypedefName(t));
        // glibc's members are of its reserved names: timespec's __time_t;
        // its 64-bit offsets and times are 64 bits on every model.
        if (name.compare(0, 2, "__") == 0 && modelEntry(name.substr(2)) != nullptr)
            name = name.substr(2);
        if (name == "off64_t" || name == "__off64_t" || name == "loff_t" || name == "__loff_t" ||
            name == "__time64_t")
            return "int64_t";
        if (modelEntry(name) != nullptr && name != "long" && name != "pointer" && name != "long double")
            return name;
        t = clang_getTypedefDeclUnderlyingType(clang_getTypeDeclaration(t));
    }
    return builtinName(t.kind);
}

// The standard name of an expression's type: sizeof, offsetof and _Alignof
// give size_t and a pointer difference ptrdiff_t, whatever typedef the
// front end shows.
std::string castType(Walk &w, CXCursor cast, const std::string &type);

std::string exprName(Walk &w, CXCursor e, int depth = 0)
{
    e = written(e);
    CXCursorKind k = clang_getCursorKind(e);
    if (k == CXCursor_UnaryExpr) {
        std::vector<std::string> t = tokens(w.tu, clang_getCursorExtent(e));
        if (!t.empty() && (t[0] == "sizeof" || t[0] == "_Alignof" || t[0] == "__alignof__" ||
                           t[0] == "offsetof" || t[0] == "__builtin_offsetof" || t[0] == "alignof"))
            return "size_t";
    }
    if (k == CXCursor_BinaryOperator || k == CXCursor_UnaryOperator) {
        CXCursor ch[2];
        int n = firstChildren(e, ch);
        // Of two pointers, only the difference is a ptrdiff_t: a comparison
        // or a logical operator gives an int on every model.
        CXTypeKind of = clang_getCanonicalType(clang_getCursorType(e)).kind;
        if (n == 2 && clang_getCanonicalType(clang_getCursorType(ch[0])).kind == CXType_Pointer &&
            clang_getCanonicalType(clang_getCursorType(ch[1])).kind == CXType_Pointer)
            return of == CXType_Int || of == CXType_Bool ? builtinName(of) : "ptrdiff_t";
        // Arithmetic keeps the type of the operand it converts to:
        // pq - buffer - 2 is a ptrdiff_t, size - 1 a size_t.
        CXTypeKind result = clang_getCanonicalType(clang_getCursorType(e)).kind;
        for (int i = 0; i < n && i < 2 && depth < 8; ++i) {
            CXCursor operand = written(ch[i]);
            if (clang_getCanonicalType(clang_getCursorType(operand)).kind != result)
                continue;
            std::string name = exprName(w, operand, depth + 1);
            if (modelEntry(name) != nullptr && name != "long" && name != "pointer" && name != "long double")
                return name;
        }
    }
    // A call of a built-in (strlen) has the built-in's type; the typedef
    // is in the words of its declaration, the type reference before its
    // parameters.
    if (k == CXCursor_CallExpr) {
        CXCursor callee = clang_getCursorReferenced(e);
        if (clang_getCursorKind(callee) == CXCursor_FunctionDecl &&
            clang_getCanonicalType(clang_getCursorResultType(callee)).kind != CXType_Pointer) {
            for (CXCursor c : children(callee)) {
                CXCursorKind ck = clang_getCursorKind(c);
                if (ck == CXCursor_TypeRef)
                    return standardName(clang_getCursorType(c));
                if (!clang_isAttribute(ck))
                    break;
            }
        }
    }
    if (k == CXCursor_CStyleCastExpr)
        return castType(w, e, standardName(clang_getCursorType(e)));
    return standardName(clang_getCursorType(e));
}

OnModel onModel(Walk &w, const std::string &name, int i)
{
    OnModel r;
    if (i == 0 && (name == "off_t" || name == "time_t"))
        macroBody(w, "");
    const ModelEntry *e = modelEntry(name == "unsigned long" ? "long" : name);
    if (e != nullptr) {
        r.base = name == "long" || name == "unsigned long" ? name : e->on[i].base;
        r.bits = e->on[i].bits;
        if (i == 0 && ((name == "off_t" && w.s.fileOffset64) || (name == "time_t" && w.s.time64))) {
            r.base = "long long";
            r.bits = 64;
        }
        return r;
    }
    static const std::pair<const char *, int> fixed[] = {
        {"char", 8}, {"signed char", 8}, {"unsigned char", 8}, {"short", 16}, {"unsigned short", 16},
        {"int", 32}, {"unsigned int", 32}, {"long long", 64}, {"unsigned long long", 64}};
    for (const auto &[n, bits] : fixed)
        if (name == n) {
            r.base = n;
            r.bits = bits;
        }
    return r;
}

// "unsigned long" and "long" are of one rank.
std::string rank(const std::string &base)
{
    if (base.compare(0, 9, "unsigned ") == 0)
        return base.substr(9);
    if (base.compare(0, 7, "signed ") == 0)
        return base.substr(7);
    return base;
}

bool integerKind(CXTypeKind k)
{
    return (k >= CXType_Char_U && k <= CXType_UInt128 && k != CXType_Bool) || (k >= CXType_Char_S && k <= CXType_Int128);
}

// The kinds a type of the table or long can have on the front end's model
// (LP64): what else a check meets is the same on every model.
bool modelKind(CXTypeKind k)
{
    return k == CXType_Long || k == CXType_ULong || k == CXType_Int || k == CXType_UInt;
}

bool integerName(const std::string &n)
{
    return !n.empty() && n != "pointer" && n != "long double";
}

const int TABLE_MODELS = MODEL_ILP32 | MODEL_LP64 | MODEL_LLP64;

// A construct that breaks on some models of the table, but not on all
// (that is the front end's plain warning), and on one the run evaluates.
bool modelFinding(const Walk &w, int breaks)
{
    return breaks != 0 && breaks != TABLE_MODELS && (breaks & w.s.models) != 0;
}

long long constantOf(CXCursor e, bool &is)
{
    is = false;
    CXEvalResult r = clang_Cursor_Evaluate(e);
    if (r == nullptr)
        return 0;
    long long v = 0;
    if (clang_EvalResult_getKind(r) == CXEval_Int) {
        is = true;
        v = clang_EvalResult_isUnsignedInt(r) ? static_cast<long long>(clang_EvalResult_getAsUnsigned(r))
                                              : clang_EvalResult_getAsLongLong(r);
    }
    clang_EvalResult_dispose(r);
    return v;
}

std::string bitsText(int bits)
{
    return std::to_string(bits) + " bits";
}

// ---- Format strings ----

FormatUse knownFormat(const std::string &name)
{
    static const std::map<std::string, FormatUse> known = {
        {"printf", {false, 0, 1}}, {"fprintf", {false, 1, 2}}, {"dprintf", {false, 1, 2}},
        {"sprintf", {false, 1, 2}}, {"snprintf", {false, 2, 3}}, {"asprintf", {false, 1, 2}},
        {"syslog", {false, 1, 2}}, {"scanf", {true, 0, 1}}, {"fscanf", {true, 1, 2}},
        {"sscanf", {true, 1, 2}}};
    auto it = known.find(name);
    return it == known.end() ? FormatUse{} : it->second;
}

// A format attribute's words: format(printf, 2, 3), also where a macro of
// the program spells it (ATTR_PRINTF(2, 3)).
FormatUse attributeFormat(Walk &w, const std::vector<std::string> &t, int depth = 0)
{
    for (size_t i = 0; i + 6 < t.size(); ++i) {
        if ((t[i] == "format" || t[i] == "__format__") && t[i + 1] == "(" &&
            std::isdigit(static_cast<unsigned char>(t[i + 4][0])) &&
            std::isdigit(static_cast<unsigned char>(t[i + 6][0]))) {
            std::string kind = t[i + 2];
            bool scan = kind.find("scanf") != std::string::npos;
            if (!scan && kind.find("printf") == std::string::npos)
                return {};
            int f = std::atoi(t[i + 4].c_str()), a = std::atoi(t[i + 6].c_str());
            if (f <= 0)
                return {};
            return {scan, f - 1, a > 0 ? a - 1 : -1};
        }
    }
    // A macro of the program that spells the attribute: its body, its
    // parameters replaced by the words of the use. (The attribute's extent
    // runs from the macro's body to its use.)
    if (depth > 4)
        return {};
    for (size_t u = t.size(); u-- > 0;) {
        const std::vector<std::string> *found = identifierWord(t[u]) ? macroBody(w, t[u]) : nullptr;
        if (found == nullptr)
            continue;
        const std::vector<std::string> &body = *found;
        std::vector<std::string> params, args;
        size_t at = 1;
        if (body.size() > 1 && body[1] == "(") {
            for (at = 2; at < body.size() && body[at] != ")"; ++at)
                if (body[at] != ",")
                    params.push_back(body[at]);
            ++at;
        }
        if (u + 1 < t.size() && t[u + 1] == "(")
            for (size_t i = u + 2; i < t.size() && t[i] != ")"; ++i)
                if (t[i] != ",")
                    args.push_back(t[i]);
        std::vector<std::string> expanded;
        for (size_t i = at; i < body.size(); ++i) {
            std::string word = body[i];
            for (size_t p = 0; p < params.size() && p < args.size(); ++p)
                if (word == params[p])
                    word = args[p];
            expanded.push_back(word);
        }
        return attributeFormat(w, expanded, depth + 1);
    }
    return {};
}

FormatUse formatOf(Walk &w, CXCursor callee)
{
    // A declaration cursor's first datum is the declaration itself.
    const void *key = clang_getCanonicalCursor(callee).data[0];
    auto it = w.formats.find(key);
    if (it != w.formats.end())
        return it->second;
    FormatUse use = knownFormat(cxText(clang_getCursorSpelling(callee)));
    if (use.format < 0)
        for (CXCursor c : children(callee))
            if (clang_isAttribute(clang_getCursorKind(c))) {
                use = attributeFormat(w, tokens(w.tu, clang_getCursorExtent(c)));
                if (use.format >= 0)
                    break;
            }
    w.formats[key] = use;
    return use;
}

struct Conversion {
    std::string text;    // "%lu"
    std::string length;  // "l", "ll", "z", ...
    char conv = 0;
    int stars = 0;       // arguments * takes first
};

// The conversions of a format, in order; false for one of positional
// arguments, which the check leaves alone.
bool conversions(const std::string &f, std::vector<Conversion> &out)
{
    for (size_t i = 0; i < f.size(); ++i) {
        if (f[i] != '%')
            continue;
        size_t start = i++;
        if (i < f.size() && f[i] == '%')
            continue;
        Conversion c;
        while (i < f.size() && std::strchr("-+ #0'", f[i]) != nullptr)
            ++i;
        while (i < f.size() && (std::isdigit(static_cast<unsigned char>(f[i])) || f[i] == '*' || f[i] == '.')) {
            if (f[i] == '*')
                ++c.stars;
            ++i;
        }
        if (i < f.size() && f[i] == '$')
            return false;
        while (i < f.size() && std::strchr("hljztLq", f[i]) != nullptr)
            c.length += f[i++];
        if (i >= f.size())
            break;
        c.conv = f[i];
        c.text = f.substr(start, i - start + 1);
        if (c.conv == '[') {
            while (i < f.size() && f[i] != ']')
                ++i;
        }
        out.push_back(c);
    }
    return true;
}

// The type a conversion expects on model i, as a standard name ("" when the
// model does not change it or the check does not look at it).
std::string expected(const Conversion &c, bool scan)
{
    bool sign = c.conv == 'd' || c.conv == 'i';
    if (!sign && std::strchr("ouxX", c.conv) == nullptr)
        return "";
    std::string u = sign ? "" : "unsigned ";
    const std::string &l = c.length;
    if (l.empty())
        return u + "int";
    if (l == "l")
        return u + "long";
    if (l == "ll" || l == "q")
        return u + "long long";
    if (l == "j")
        return sign ? "intmax_t" : "uintmax_t";
    if (l == "z")
        return sign ? "ssize_t" : "size_t";
    if (l == "t")
        return "ptrdiff_t";
    if (scan && l == "h")
        return u + "short";
    return "";
}

// Whether the format argument's words name a PRI or SCN macro of
// <inttypes.h>, or a program macro that does: those lengths follow the
// model by themselves.
bool adaptive(Walk &w, CXCursor arg)
{
    for (const std::string &t : tokens(w.tu, clang_getCursorExtent(arg)))
        if (reachesPri(w, t))
            return true;
    return false;
}

void formatCheck(Walk &w, CXCursor call)
{
    CXCursor callee = clang_getCursorReferenced(call);
    if (clang_Cursor_isNull(callee) || clang_getCursorKind(callee) != CXCursor_FunctionDecl)
        return;
    FormatUse use = formatOf(w, callee);
    int n = clang_Cursor_getNumArguments(call);
    if (use.format < 0 || use.first < 0 || use.format >= n)
        return;
    CXCursor fmtArg = clang_Cursor_getArgument(call, static_cast<unsigned>(use.format));
    CXCursor fmt = written(fmtArg);
    if (clang_getCursorKind(fmt) != CXCursor_StringLiteral)
        return;
    // The front end evaluates the literal as the pointer it decays to.
    CXEvalResult r = clang_Cursor_Evaluate(fmtArg);
    if (r == nullptr)
        return;
    std::string text = clang_EvalResult_getKind(r) == CXEval_StrLiteral ? clang_EvalResult_getAsStr(r) : "";
    clang_EvalResult_dispose(r);
    std::vector<Conversion> convs;
    if (text.find('%') == std::string::npos || !conversions(text, convs) || adaptive(w, fmt))
        return;
    int arg = use.first;
    for (const Conversion &c : convs) {
        arg += c.stars;
        if (arg >= n)
            return;
        CXCursor a = clang_Cursor_getArgument(call, static_cast<unsigned>(arg++));
        std::string want = expected(c, use.scan);
        if (want.empty())
            continue;
        std::string got;
        if (use.scan) {
            CXType pt = clang_getCursorType(written(a));
            if (clang_getCanonicalType(pt).kind != CXType_Pointer)
                continue;
            got = standardName(clang_getPointeeType(pt));
        } else {
            got = exprName(w, a);
        }
        if (!integerName(got))
            continue;
        int breaks = 0;
        std::vector<std::pair<int, std::string>> where;
        for (int i = 0; i < MODEL_COUNT; ++i) {
            OnModel wm = onModel(w, want, i), gm = onModel(w, got, i);
            std::string gb = gm.base;
            // printf's arguments are promoted; scanf's pointers are not.
            if (!use.scan && gm.bits < 32)
                gb = "int";
            if (rank(wm.base) == rank(gb))
                continue;
            breaks |= modelBit(i);
            std::string there = gm.base + " on " + modelLabel(modelBit(i));
            if (want != wm.base && want.find(' ') == std::string::npos)
                there += ", where '" + want + "' is " + wm.base;
            where.push_back({modelBit(i), there});
        }
        if (!modelFinding(w, breaks))
            continue;
        std::string shown;
        for (size_t k = 0; k < where.size(); ++k) {
            if ((where[k].first & w.s.models) == 0)
                continue;
            // "long long on ILP32 (i386) and LLP64 (Windows x64)"
            std::string t = where[k].second;
            size_t on = t.find(" on ");
            bool same = false;
            for (size_t j = 0; j < k && !same; ++j)
                same = (where[j].first & w.s.models) != 0 &&
                       where[j].second.compare(0, on + 4, t, 0, on + 4) == 0 && t.find(", where") == std::string::npos;
            shown += (shown.empty() ? "" : " and ") + (same ? t.substr(on + 4) : t);
        }
        std::string wantShown = want;
        report(w, a, QVE_TCHK_MODEL_FORMAT, {c.text, wantShown, got, shown});
    }
}

// ---- Pointers in integers ----

// "LLP64 (Windows x64), where 'long' has 32 bits" for the models of breaks
// that the run evaluates.
std::string whereBits(Walk &w, int breaks, const std::string &type)
{
    std::string r;
    std::string last;
    for (int i = 0; i < MODEL_COUNT; ++i) {
        int bit = modelBit(i);
        if ((breaks & bit & w.s.models) == 0)
            continue;
        r += std::string(r.empty() ? "" : " and ") + modelLabel(bit);
        last = bitsText(onModel(w, type, i).bits);
    }
    return r + ", where '" + type + "' has " + last;
}

std::string writtenType(Walk &w, const std::vector<std::string> &words, bool cast);
std::string macroType(Walk &w, std::string word);

// The type of a cast to long, as written: (__PTRDIFF_TYPE__)p is a
// ptrdiff_t, also in the body of the program's macro that makes it
// (SQLITE_PTR_TO_INT(p)). Else type, the name the front end gives.
std::string castType(Walk &w, CXCursor cast, const std::string &type)
{
    CXType to = clang_getCursorType(cast);
    if (to.kind != CXType_Long && to.kind != CXType_ULong)
        return type;
    std::vector<std::string> t = tokens(w.tu, clang_getCursorExtent(cast));
    if (t.empty()) {
        // Inside a macro's expansion the extent may hold no words: the
        // word where the macro was expanded names it.
        CXFile f = nullptr;
        unsigned line, column;
        clang_getExpansionLocation(clang_getCursorLocation(cast), &f, &line, &column, nullptr);
        if (f == nullptr)
            return type;
        CXSourceLocation at = clang_getLocation(w.tu, f, line, column);
        t = tokens(w.tu, clang_getRange(at, at));
    }
    if (!t.empty() && t[0] != "(") {
        const std::vector<std::string> *body = identifierWord(t[0]) ? macroBody(w, t[0]) : nullptr;
        if (body == nullptr)
            return type;
        for (size_t i = 1; i + 1 < body->size(); ++i)
            if ((*body)[i - 1] == "(" && (*body)[i + 1] == ")" && !macroType(w, (*body)[i]).empty())
                return macroType(w, (*body)[i]);
        return type;
    }
    std::string named = writtenType(w, t, true);
    return named.empty() ? type : named;
}

void castCheck(Walk &w, CXCursor cast)
{
    // (void)x, (double)n and the like: no pointer and no integer.
    CXType to = clang_getCursorType(cast);
    CXTypeKind tk = clang_getCanonicalType(to).kind;
    if (tk != CXType_Pointer && !integerKind(tk))
        return;
    CXCursor ch[2];
    int n = firstChildren(cast, ch);
    if (n == 0 || n > 2)
        return;
    CXCursor operand = written(ch[n - 1]);
    CXType from = clang_getCursorType(operand);
    CXTypeKind fk = clang_getCanonicalType(from).kind;
    bool toPointer = tk == CXType_Pointer, fromPointer = fk == CXType_Pointer;
    if (toPointer == fromPointer)
        return;
    std::string type = toPointer ? exprName(w, operand) : standardName(to);
    if (!integerName(type))
        return;
    if (!toPointer)
        type = castType(w, cast, type);
    if (toPointer) {
        bool constant;
        constantOf(operand, constant);
        if (constant)
            return;
    }
    int breaks = 0;
    for (int i = 0; i < MODEL_COUNT; ++i)
        if (onModel(w, type, i).bits < onModel(w, "pointer", i).bits)
            breaks |= modelBit(i);
    if (!modelFinding(w, breaks))
        return;
    report(w, cast, toPointer ? QVE_TCHK_MODEL_INT_TO_PTR : QVE_TCHK_MODEL_PTR_TO_INT,
           {type, whereBits(w, breaks, type)});
}

// ---- Operators ----

// The operator after a binary operator's left operand, from its words
// (the extents are those of the file, also where a macro gave an operand).
std::string operatorOf(Walk &w, CXCursor op, CXCursor lhs)
{
    CXSourceRange r = clang_getRange(clang_getRangeEnd(clang_getCursorExtent(lhs)),
                                     clang_getRangeEnd(clang_getCursorExtent(op)));
    for (const std::string &t : tokens(w.tu, r))
        if (!t.empty() && std::strchr("<>=!&|^+-*/%", t[0]) != nullptr)
            return t;
    return "";
}

bool comparison(const std::string &op)
{
    return op == "==" || op == "!=" || op == "<" || op == ">" || op == "<=" || op == ">=";
}

bool compare(long long a, const std::string &op, long long b)
{
    if (op == "==") return a == b;
    if (op == "!=") return a != b;
    if (op == "<") return a < b;
    if (op == ">") return a > b;
    if (op == "<=") return a <= b;
    return a >= b;
}

std::string spelled(Walk &w, CXCursor c)
{
    std::string r;
    for (const std::string &t : tokens(w.tu, clang_getCursorExtent(c))) {
        if (!r.empty() && (std::isalnum(static_cast<unsigned char>(t[0])) || t[0] == '_') &&
            (std::isalnum(static_cast<unsigned char>(r.back())) || r.back() == '_'))
            r += ' ';
        else if (!r.empty() && t != ")" && t != "(" && r.back() != '(' && t != "*")
            r += ' ';
        r += t;
    }
    return r;
}

// The type sizeof measures when it is long: "sizeof(long) == 8" takes
// 64-bit for LP64, which Windows x64 is not. (sizeof(size_t) == 4 and
// sizeof(void *) == 8 ask for the width of a pointer, the way portable code
// picks its path on every model.) "" for any other type.
std::string sizeofName(Walk &w, CXCursor e)
{
    std::vector<std::string> t = tokens(w.tu, clang_getCursorExtent(e));
    if (t.empty() || t[0] != "sizeof")
        return "";
    for (const std::string &word : t)
        if (word == "*")
            return "";
    CXCursor ch[2];
    if (firstChildren(e, ch) > 0) {
        std::string n = standardName(clang_getCursorType(ch[0]));
        return n == "long" || n == "unsigned long" ? n : "";
    }
    std::string words;
    for (size_t i = 1; i < t.size(); ++i)
        if (t[i] != "(" && t[i] != ")" && t[i] != "int")
            words += (words.empty() ? "" : " ") + t[i];
    if (words == "long" || words == "signed long")
        return "long";
    if (words == "unsigned long")
        return "unsigned long";
    return "";
}

void sizeofCompare(Walk &w, CXCursor op, CXCursor side, CXCursor other, const std::string &oper, bool swapped)
{
    std::string type = sizeofName(w, side);
    if (type.empty())
        return;
    bool constant;
    long long n = constantOf(other, constant);
    if (!constant)
        return;
    bool results[MODEL_COUNT];
    int sizes[MODEL_COUNT];
    for (int i = 0; i < MODEL_COUNT; ++i) {
        sizes[i] = onModel(w, type, i).bits / 8;
        results[i] = swapped ? compare(n, oper, sizes[i]) : compare(sizes[i], oper, n);
    }
    int breaks = 0;
    for (int i = 0; i < MODEL_COUNT; ++i)
        if (results[i] != results[1])
            breaks |= modelBit(i);
    if (!modelFinding(w, breaks))
        return;
    std::string where, size;
    for (int i = 0; i < MODEL_COUNT; ++i)
        if ((breaks & modelBit(i) & w.s.models) != 0) {
            where += std::string(where.empty() ? "" : " and ") + modelLabel(modelBit(i));
            size = std::to_string(sizes[i]);
        }
    std::string shownType = type == "pointer" ? "a pointer" : "'" + type + "'";
    report(w, op, QVE_TCHK_MODEL_SIZEOF,
           {spelled(w, op), std::string(results[1] ? "false" : "true") + " on " + where + ", where " + shownType +
                                " has " + size + " bytes"});
}

// A plain char as an array index: a byte above 127 read into it (from a
// file, a string of another code set) is a negative index where char is
// signed, and a good one where it is unsigned. A cast to unsigned char, a
// constant or a signed or unsigned char says what the program means.
void charSubscript(Walk &w, CXCursor subscript)
{
    int signedModels = (MODEL_ILP32 | MODEL_LP64 | MODEL_LLP64) & w.s.models;
    if (signedModels == 0)
        return;
    CXCursor ch[2];
    if (firstChildren(subscript, ch) != 2)
        return;
    CXCursor index = written(ch[1]);
    CXTypeKind k = clang_getCanonicalType(clang_getCursorType(index)).kind;
    if (k != CXType_Char_S && k != CXType_Char_U)
        return;
    bool constant;
    constantOf(index, constant);
    if (constant)
        return;
    std::string where;
    for (int i = 0; i < MODEL_COUNT; ++i)
        if (signedModels & modelBit(i))
            where += std::string(where.empty() ? "" : " and ") + modelLabel(modelBit(i));
    report(w, subscript, QVE_TCHK_MODEL_CHAR_INDEX, {spelled(w, index), where});
}

// A plain char against a negative constant: never equal where char is
// unsigned.
void charCompare(Walk &w, CXCursor op, CXCursor side, CXCursor other)
{
    if ((w.s.models & MODEL_UCHAR) == 0)
        return;
    CXCursor c = written(side);
    CXTypeKind k = clang_getCanonicalType(clang_getCursorType(c)).kind;
    if (k != CXType_Char_S && k != CXType_Char_U)
        return;
    bool constant;
    long long v = constantOf(other, constant);
    if (!constant || v >= 0)
        return;
    bool sideConstant;
    constantOf(c, sideConstant);
    if (sideConstant)
        return;
    report(w, op, QVE_TCHK_MODEL_CHAR_SIGN, {spelled(w, op), modelLabel(MODEL_UCHAR)});
}

bool wideName(const std::string &n)
{
    return n == "wchar_t" || n == "wint_t";
}

void wideValue(Walk &w, CXCursor at, const std::string &type, long long v, const std::string &text)
{
    if (!wideName(type) || v <= 0xffff || (w.s.models & MODEL_LLP64) == 0)
        return;
    report(w, at, QVE_TCHK_MODEL_WCHAR, {text, modelLabel(MODEL_LLP64)});
}

// A value of src into the type dst: size_t into long truncates on LLP64;
// constants beyond a 32-bit long.
void sinkCheck(Walk &w, CXCursor at, const std::string &dst, CXCursor value)
{
    if (dst != "long" && dst != "unsigned long" && !wideName(dst))
        return;
    CXCursor v = written(value);
    bool constant;
    long long n = constantOf(v, constant);

    if (constant) {
        // Literals, shifts and wide characters have checks of their own.
        std::string text = spelled(w, v);
        CXCursorKind vk = clang_getCursorKind(v);
        if (vk == CXCursor_UnaryOperator && !children(v).empty())
            vk = clang_getCursorKind(written(children(v)[0]));
        if (vk != CXCursor_IntegerLiteral || text.find_first_of("lL") != std::string::npos)
            return;
        if (wideName(dst)) {
            wideValue(w, at, dst, n, text);
            return;
        }
        bool fits = dst == "long" ? n >= -2147483648LL && n <= 2147483647LL
                                  : (n >= 0 && n <= 4294967295LL) || (n < 0 && n >= -2147483648LL);
        int breaks = (MODEL_ILP32 | MODEL_LLP64);
        if (!fits && modelFinding(w, breaks))
            report(w, at, QVE_TCHK_MODEL_CONSTANT, {text, dst, whereBits(w, breaks, dst)});
        return;
    }
    if (wideName(dst))
        return;
    std::string src = exprName(w, v);
    if (!integerName(src) || src == dst)
        return;
    int breaks = 0;
    for (int i = 0; i < MODEL_COUNT; ++i)
        if (onModel(w, src, i).bits > onModel(w, dst, i).bits)
            breaks |= modelBit(i);
    if (!modelFinding(w, breaks))
        return;
    std::string where;
    for (int i = 0; i < MODEL_COUNT; ++i)
        if ((breaks & modelBit(i) & w.s.models) != 0)
            where += std::string(where.empty() ? "" : " and ") + modelLabel(modelBit(i)) + " (" +
                     bitsText(onModel(w, src, i).bits) + " into " + std::to_string(onModel(w, dst, i).bits) + ")";
    report(w, v, QVE_TCHK_MODEL_TRUNCATE, {src, dst, where});
}

void shiftCheck(Walk &w, CXCursor op, CXCursor lhs, CXCursor rhs)
{
    std::string type = exprName(w, lhs);
    if (!integerName(type))
        return;
    bool constant;
    long long count = constantOf(rhs, constant);
    if (!constant || count < 0)
        return;
    // A count made of sizeof follows the model: (size_t)b << (sizeof(size_t) * 8 - 8).
    for (const std::string &t : tokens(w.tu, clang_getCursorExtent(rhs)))
        if (t == "sizeof")
            return;
    int breaks = 0;
    for (int i = 0; i < MODEL_COUNT; ++i)
        if (count >= onModel(w, type, i).bits)
            breaks |= modelBit(i);
    if (!modelFinding(w, breaks))
        return;
    report(w, op, QVE_TCHK_MODEL_SHIFT, {spelled(w, op), std::to_string(count), whereBits(w, breaks, type)});
}

void binaryCheck(Walk &w, CXCursor op)
{
    CXCursor ch[2];
    if (firstChildren(op, ch) != 2)
        return;
    CXCursor l = written(ch[0]), r = written(ch[1]);
    CXTypeKind lk = clang_getCanonicalType(clang_getCursorType(l)).kind;
    CXTypeKind rk = clang_getCanonicalType(clang_getCursorType(r)).kind;
    bool lSizeof = clang_getCursorKind(l) == CXCursor_UnaryExpr, rSizeof = clang_getCursorKind(r) == CXCursor_UnaryExpr;
    bool lChar = lk == CXType_Char_S || lk == CXType_Char_U, rChar = rk == CXType_Char_S || rk == CXType_Char_U;
    // Names are looked up only for the kinds they can have.
    CXType lt = clang_getCursorType(l);
    std::string ln = lk == CXType_Long || lk == CXType_ULong || (modelKind(lk) && lt.kind != CXType_Int &&
                                                                 lt.kind != CXType_UInt)
                         ? standardName(lt)
                         : "";
    bool longLeft = false;
    if (const ModelEntry *e = ln.empty() ? nullptr : modelEntry(ln == "unsigned long" ? "long" : ln))
        for (int i = 1; i < MODEL_COUNT; ++i)
            longLeft = longLeft || e->on[i].bits != e->on[0].bits;
    // The words are read only where a type says the operator may matter.
    if (!lSizeof && !rSizeof && !lChar && !rChar && !longLeft)
        return;
    std::string oper = operatorOf(w, op, ch[0]);
    if (oper == "<<") {
        shiftCheck(w, op, l, r);
    } else if (comparison(oper)) {
        if (lSizeof)
            sizeofCompare(w, op, l, r, oper, false);
        else if (rSizeof)
            sizeofCompare(w, op, r, l, oper, true);
        if (lChar)
            charCompare(w, op, l, r);
        else if (rChar)
            charCompare(w, op, r, l);
        if (wideName(ln)) {
            bool constant;
            long long v = constantOf(r, constant);
            if (constant)
                wideValue(w, op, ln, v, spelled(w, r));
        }
    } else if (oper == "=") {
        sinkCheck(w, op, ln, ch[1]);
    }
}

// A constant with an L suffix beyond 32 bits: another type where long has 32.
void literalCheck(Walk &w, CXCursor lit)
{
    CXTypeKind k = clang_getCanonicalType(clang_getCursorType(lit)).kind;
    if (k != CXType_Long && k != CXType_ULong)
        return;
    // The literal's own word: in a system header it is the platform's
    // (SIZE_MAX's 18446744073709551615UL, also through a macro argument).
    CXToken *tok = nullptr;
    unsigned count = 0;
    clang_tokenize(w.tu, clang_getCursorExtent(lit), &tok, &count);
    bool system = count == 1 && clang_Location_isInSystemHeader(clang_getTokenLocation(w.tu, tok[0]));
    std::vector<std::string> t;
    for (unsigned i = 0; i < count; ++i)
        t.push_back(cxText(clang_getTokenSpelling(w.tu, tok[i])));
    clang_disposeTokens(w.tu, tok, count);
    if (system || t.size() != 1 || !std::isdigit(static_cast<unsigned char>(t[0][0])))
        return;
    std::string suffix;
    for (size_t i = t[0].size(); i > 0 && std::strchr("uUlL", t[0][i - 1]) != nullptr; --i)
        suffix.insert(suffix.begin(), static_cast<char>(std::tolower(static_cast<unsigned char>(t[0][i - 1]))));
    if (suffix.find('l') == std::string::npos || suffix.find("ll") != std::string::npos)
        return;
    bool constant;
    long long v = constantOf(lit, constant);
    bool isUnsigned = suffix.find('u') != std::string::npos;
    unsigned long long u = static_cast<unsigned long long>(v);
    if (!constant || (isUnsigned ? u <= 0xffffffffULL : u <= 0x7fffffffULL))
        return;
    std::string type = isUnsigned ? "unsigned long" : "long";
    int breaks = MODEL_ILP32 | MODEL_LLP64;
    if (modelFinding(w, breaks))
        report(w, lit, QVE_TCHK_MODEL_CONSTANT, {t[0], type, whereBits(w, breaks, type)});
}

// A wide character or string beyond the 16 bits of a Windows wchar_t.
void wideLiteral(Walk &w, CXCursor lit, bool string)
{
    if ((w.s.models & MODEL_LLP64) == 0)
        return;
    // Most literals are narrow: their text says so before any words are read.
    if (string) {
        std::string text = cxText(clang_getCursorSpelling(lit));
        if (text.empty() || text[0] != 'L')
            return;
    } else {
        bool constant;
        if (constantOf(lit, constant) <= 0xffff || !constant)
            return;
    }
    std::vector<std::string> t = tokens(w.tu, clang_getCursorExtent(lit));
    for (const std::string &word : t) {
        if (word.size() < 3 || word[0] != 'L')
            continue;
        bool beyond = false;
        if (string) {
            for (size_t i = 0; i + 1 < word.size() && !beyond; ++i) {
                if (static_cast<unsigned char>(word[i]) >= 0xf0)
                    beyond = true;
                if (word[i] == '\\' && word[i + 1] == 'U' && i + 10 <= word.size())
                    beyond = std::strtoul(word.substr(i + 2, 8).c_str(), nullptr, 16) > 0xffff;
            }
        } else {
            bool constant;
            beyond = constantOf(lit, constant) > 0xffff && constant;
        }
        if (beyond) {
            report(w, lit, QVE_TCHK_MODEL_WCHAR, {word, modelLabel(MODEL_LLP64)});
            return;
        }
    }
}

// The arguments of a call passed to long or unsigned long parameters.
void argumentCheck(Walk &w, CXCursor call)
{
    CXCursor callee = clang_getCursorReferenced(call);
    if (clang_getCursorKind(callee) != CXCursor_FunctionDecl)
        return;
    // A built-in the front end declares itself (__builtin_memcpy,
    // __builtin_expect) has size_t and the like as bare unsigned long.
    int params = clang_Cursor_getNumArguments(callee), n = clang_Cursor_getNumArguments(call);
    bool builtin = false, asked = false;
    for (int i = 0; i < params && i < n; ++i) {
        CXType pt = clang_getCursorType(clang_Cursor_getArgument(callee, static_cast<unsigned>(i)));
        CXTypeKind pk = clang_getCanonicalType(pt).kind;
        if (pk != CXType_Long && pk != CXType_ULong)
            continue;
        if (!asked) {
            asked = true;
            builtin = clang_Range_isNull(clang_getCursorExtent(callee)) ||
                      cxText(clang_getCursorSpelling(callee)).compare(0, 10, "__builtin_") == 0;
        }
        if (builtin)
            return;
        std::string dst = standardName(pt);
        if (dst == "long" || dst == "unsigned long")
            sinkCheck(w, call, dst, clang_Cursor_getArgument(call, static_cast<unsigned>(i)));
    }
}

// The standard type a macro of the compiler names (__SIZE_TYPE__ is size_t
// on every model), also through the program's macros (YYSIZE_T); "" for
// another word.
std::string macroType(Walk &w, std::string word)
{
    static const std::map<std::string, std::string> compiler = {
        {"__SIZE_TYPE__", "size_t"}, {"__PTRDIFF_TYPE__", "ptrdiff_t"}, {"__INTPTR_TYPE__", "intptr_t"},
        {"__UINTPTR_TYPE__", "uintptr_t"}, {"__INTMAX_TYPE__", "intmax_t"}, {"__UINTMAX_TYPE__", "uintmax_t"},
        {"__INT64_TYPE__", "int64_t"}, {"__UINT64_TYPE__", "uint64_t"}, {"__WCHAR_TYPE__", "wchar_t"}};
    for (int depth = 0; depth < 4; ++depth) {
        auto c = compiler.find(word);
        if (c != compiler.end())
            return c->second;
        const std::vector<std::string> *body = identifierWord(word) ? macroBody(w, word) : nullptr;
        if (body == nullptr || body->size() != 2)
            return "";
        word = (*body)[1];
    }
    return "";
}

// The type a macro among the words of a declaration or a cast names, as
// in "YYSIZE_T n" or "(__PTRDIFF_TYPE__)(x)"; "" when "long" is written or
// no macro names one. Words up to the first ";", "{", "}" or ")" after the
// type.
std::string writtenType(Walk &w, const std::vector<std::string> &words, bool cast)
{
    std::string named;
    for (size_t i = cast ? 1 : 0; i < words.size(); ++i) {
        const std::string &t = words[i];
        if (cast && t == ")")
            break;
        if (t == ";" || t == "{" || t == "}" || t == "(" || t == ")" || t == "long")
            named.clear();
        else if (t != "unsigned" && t != "signed" && t != "int" && t != "static" && t != "const" &&
                 !macroType(w, t).empty())
            named = macroType(w, t);
    }
    return named;
}

void varCheck(Walk &w, CXCursor var)
{
    CXType vt = clang_getCursorType(var);
    if (!modelKind(clang_getCanonicalType(vt).kind))
        return;
    std::string dst = standardName(vt);
    if (dst != "long" && dst != "unsigned long" && !wideName(dst))
        return;
    if (dst != "wchar_t" && dst != "wint_t") {
        // The words before the name on its line: a type a macro names.
        CXFile f = nullptr;
        unsigned line, column;
        CXSourceLocation at = clang_getCursorLocation(var);
        clang_getExpansionLocation(at, &f, &line, &column, nullptr);
        if (f == nullptr)
            return;
        CXSourceRange r = clang_getRange(clang_getLocation(w.tu, f, line, 1), clang_getLocation(w.tu, f, line, column));
        std::string named = writtenType(w, tokens(w.tu, r), false);
        if (!named.empty())
            dst = named;
        if (dst != "long" && dst != "unsigned long")
            return;
    }
    std::vector<CXCursor> ch = children(var);
    if (ch.empty() || !clang_isExpression(clang_getCursorKind(ch.back())))
        return;
    sinkCheck(w, var, dst, ch.back());
}

// The function whose body the walk enters: what its return statements
// convert their values to.
void functionEnter(Walk &w, CXCursor fn)
{
    if (clang_isCursorDefinition(fn))
        w.result = standardName(clang_getCursorResultType(fn));
}

// A return statement converts its value to the function's result: a
// size_t returned as long truncates on LLP64 as an assignment does.
void returnCheck(Walk &w, CXCursor ret)
{
    if (w.result != "long" && w.result != "unsigned long")
        return;
    CXCursor ch[2];
    if (firstChildren(ret, ch) != 1 || !clang_isExpression(clang_getCursorKind(ch[0])))
        return;
    sinkCheck(w, ret, w.result, ch[0]);
}

// A macro of the program, kept for when a check asks for it.
void macroDefinition(Walk &w, CXCursor m)
{
    if (!clang_Cursor_isMacroBuiltin(m))
        w.macroDefs.push_back(m);
}

} // namespace

ModelWalk *modelBegin(CXTranslationUnit tu, const ModelSettings &settings, const std::string &cwd,
                      const std::string &hidden, Findings &out)
{
    if (settings.models == 0 || settings.level == LEVEL_DONT)
        return nullptr;
    return new ModelWalk{tu, settings, &cwd, &hidden, &out, {}, {}, false, {}, {}, {}, out.list.size(), {}};
}

void modelVisit(void *walk, CXCursor c, CXCursor parent)
{
    Walk &w = *static_cast<Walk *>(walk);
    CXCursorKind k = clang_getCursorKind(c);
    if (k == CXCursor_MacroDefinition) {
        macroDefinition(w, c);
        return;
    }
    (void)parent;
    switch (k) {
    case CXCursor_CallExpr:
        formatCheck(w, c);
        argumentCheck(w, c);
        break;
    case CXCursor_CStyleCastExpr:
        castCheck(w, c);
        break;
    case CXCursor_BinaryOperator:
        binaryCheck(w, c);
        break;
    case CXCursor_IntegerLiteral:
        literalCheck(w, c);
        break;
    case CXCursor_CharacterLiteral:
        wideLiteral(w, c, false);
        break;
    case CXCursor_StringLiteral:
        wideLiteral(w, c, true);
        break;
    case CXCursor_VarDecl:
        varCheck(w, c);
        break;
    case CXCursor_ArraySubscriptExpr:
        charSubscript(w, c);
        break;
    case CXCursor_FunctionDecl:
        functionEnter(w, c);
        break;
    case CXCursor_ReturnStmt:
        returnCheck(w, c);
        break;
    default:
        break;
    }
}

void modelEnd(ModelWalk *walk)
{
    if (walk == nullptr)
        return;
    Walk &w = *walk;
    Findings &out = *w.out;
    // Where a model finding says what breaks, the front end's warning for
    // the host alone says it again.
    std::vector<Finding> kept;
    for (size_t i = 0; i < out.list.size(); ++i) {
        const Finding &f = out.list[i];
        bool hostOnly = i < w.before && (f.entry == QVE_TCHK_PRINTF_TYPE || f.entry == QVE_TCHK_CONVERT_INT_PTR ||
                                         f.entry == QVE_TCHK_SHIFT);
        if (!hostOnly || w.lines.count({f.file, f.line}) == 0)
            kept.push_back(f);
    }
    out.list.swap(kept);
    delete walk;
}
