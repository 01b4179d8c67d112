#include "conditions.h"

#include <algorithm>

#include <cctype>
#include <cstdlib>
#include <memory>

namespace {

bool wordChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

bool blank(char c)
{
    return c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\r';
}

// One logical line: comments are one blank, continued lines joined.
struct Logical {
    unsigned line;
    std::string text;
};

std::vector<Logical> logicalLines(const char *t, size_t n)
{
    std::vector<Logical> out;
    Logical cur{1, ""};
    unsigned phys = 1;
    enum { CODE, BLOCK, STR, CHR } st = CODE;
    for (size_t i = 0; i < n; ++i) {
        char c = t[i];
        if (c == '\\' && i + 1 < n && (t[i + 1] == '\n' || (t[i + 1] == '\r' && i + 2 < n && t[i + 2] == '\n'))) {
            i += t[i + 1] == '\r' ? 2 : 1;
            ++phys;
            continue;
        }
        if (c == '\n') {
            ++phys;
            // A comment goes on over lines as one blank: a directive with
            // one goes on after it.
            if (st == BLOCK)
                continue;
            st = CODE;
            out.push_back(std::move(cur));
            cur = {phys, ""};
            continue;
        }
        char next = i + 1 < n ? t[i + 1] : '\0';
        switch (st) {
        case BLOCK:
            if (c == '*' && next == '/') {
                st = CODE;
                ++i;
                cur.text += ' ';
            }
            break;
        case STR:
        case CHR:
            cur.text += c;
            if (c == '\\' && next != '\0' && next != '\n') {
                cur.text += next;
                ++i;
            } else if (c == (st == STR ? '"' : '\'')) {
                st = CODE;
            }
            break;
        case CODE:
            if (c == '/' && next == '*') {
                st = BLOCK;
                ++i;
            } else if (c == '/' && next == '/') {
                while (i + 1 < n && t[i + 1] != '\n')
                    ++i;
            } else {
                cur.text += c;
                if (c == '"')
                    st = STR;
                else if (c == '\'')
                    st = CHR;
            }
            break;
        }
    }
    out.push_back(std::move(cur));
    return out;
}

std::vector<std::string> tokenize(const std::string &s)
{
    static const char *const puncts[] = {"&&", "||", "==", "!=", "<=", ">=", "<<", ">>"};
    std::vector<std::string> toks;
    size_t i = 0, n = s.size();
    while (i < n) {
        char c = s[i];
        if (blank(c) || c == '\n') {
            ++i;
            continue;
        }
        size_t start = i;
        if (wordChar(c) || (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            while (i < n && (wordChar(s[i]) || s[i] == '.'))
                ++i;
        } else if (c == '"' || c == '\'') {
            for (++i; i < n && s[i] != c; ++i)
                if (s[i] == '\\')
                    ++i;
            i = i < n ? i + 1 : n;
        } else {
            i += 1;
            for (const char *p : puncts)
                if (s.compare(start, 2, p) == 0) {
                    i = start + 2;
                    break;
                }
        }
        toks.push_back(s.substr(start, i - start));
    }
    return toks;
}

bool identifier(const std::string &t)
{
    return !t.empty() && (std::isalpha(static_cast<unsigned char>(t[0])) != 0 || t[0] == '_');
}

struct Expr {
    enum Kind { TRUE, FALSE, DEFINED, VALUE, OTHER, NOT, AND, OR } kind;
    std::string text;
    std::vector<Expr> kids;
};

Expr leaf(Expr::Kind k, std::string text = "")
{
    return Expr{k, std::move(text), {}};
}

Expr negate(Expr e)
{
    if (e.kind == Expr::TRUE)
        return leaf(Expr::FALSE);
    if (e.kind == Expr::FALSE)
        return leaf(Expr::TRUE);
    if (e.kind == Expr::NOT)
        return std::move(e.kids[0]);
    return Expr{Expr::NOT, "", {std::move(e)}};
}

// And and Or with their constants folded and like operands flattened.
Expr combine(Expr::Kind k, std::vector<Expr> parts)
{
    Expr::Kind unit = k == Expr::AND ? Expr::TRUE : Expr::FALSE;
    Expr::Kind zero = k == Expr::AND ? Expr::FALSE : Expr::TRUE;
    Expr out{k, "", {}};
    for (Expr &p : parts) {
        if (p.kind == zero)
            return leaf(zero);
        if (p.kind == unit)
            continue;
        if (p.kind == k)
            for (Expr &q : p.kids)
                out.kids.push_back(std::move(q));
        else
            out.kids.push_back(std::move(p));
    }
    if (out.kids.empty())
        return leaf(unit);
    if (out.kids.size() == 1)
        return std::move(out.kids[0]);
    return out;
}

// No white space in the text of a test: blanks within a literal are
// escaped, and "defined X" gets its parentheses.
std::string otherText(const std::vector<std::string> &t, size_t lo, size_t hi)
{
    std::string s;
    for (size_t i = lo; i < hi; ++i) {
        if (t[i] == "defined" && i + 1 < hi && identifier(t[i + 1])) {
            s += "defined(" + t[i + 1] + ")";
            ++i;
            continue;
        }
        for (char c : t[i])
            s += blank(c) ? std::string("\\x20") : std::string(1, c == '[' ? '(' : c == ']' ? ')' : c);
    }
    return s;
}

// The index of the parenthesis that closes the one at lo, or hi.
size_t closing(const std::vector<std::string> &t, size_t lo, size_t hi)
{
    int depth = 0;
    for (size_t i = lo; i < hi; ++i) {
        if (t[i] == "(")
            ++depth;
        else if (t[i] == ")" && --depth == 0)
            return i;
    }
    return hi;
}

Expr parseOr(const std::vector<std::string> &t, size_t lo, size_t hi);

// A primary: "!" primary, a whole parenthesised expression, a defined
// test, or one token; anything else is an other test.
Expr parseUnary(const std::vector<std::string> &t, size_t lo, size_t hi)
{
    if (lo >= hi)
        return leaf(Expr::OTHER, "");
    if (t[lo] == "!") {
        Expr inner = parseUnary(t, lo + 1, hi);
        if (inner.kind != Expr::OTHER)
            return negate(std::move(inner));
        return leaf(Expr::OTHER, otherText(t, lo, hi));
    }
    if (t[lo] == "(" && closing(t, lo, hi) == hi - 1)
        return parseOr(t, lo + 1, hi - 1);
    if (t[lo] == "defined") {
        if (hi - lo == 2 && identifier(t[lo + 1]))
            return leaf(Expr::DEFINED, t[lo + 1]);
        if (hi - lo == 4 && t[lo + 1] == "(" && identifier(t[lo + 2]) && t[lo + 3] == ")")
            return leaf(Expr::DEFINED, t[lo + 2]);
    }
    if (hi - lo == 1) {
        const std::string &w = t[lo];
        if (identifier(w))
            return leaf(Expr::VALUE, w);
        if (std::isdigit(static_cast<unsigned char>(w[0])) != 0) {
            char *end = nullptr;
            unsigned long long v = std::strtoull(w.c_str(), &end, 0);
            bool number = end != nullptr && w.find_first_not_of("uUlL", static_cast<size_t>(end - w.c_str())) ==
                                                std::string::npos;
            if (number)
                return leaf(v != 0 ? Expr::TRUE : Expr::FALSE);
        }
    }
    return leaf(Expr::OTHER, otherText(t, lo, hi));
}

// Splits [lo, hi) at op outside parentheses.
std::vector<std::pair<size_t, size_t>> splitAt(const std::vector<std::string> &t, size_t lo, size_t hi,
                                               const char *op)
{
    std::vector<std::pair<size_t, size_t>> parts;
    int depth = 0;
    size_t from = lo;
    for (size_t i = lo; i < hi; ++i) {
        if (t[i] == "(")
            ++depth;
        else if (t[i] == ")")
            --depth;
        else if (depth == 0 && t[i] == op) {
            parts.emplace_back(from, i);
            from = i + 1;
        }
    }
    parts.emplace_back(from, hi);
    return parts;
}

Expr parseAnd(const std::vector<std::string> &t, size_t lo, size_t hi)
{
    std::vector<Expr> parts;
    for (auto [a, b] : splitAt(t, lo, hi, "&&"))
        parts.push_back(parseUnary(t, a, b));
    return combine(Expr::AND, std::move(parts));
}

Expr parseOr(const std::vector<std::string> &t, size_t lo, size_t hi)
{
    // The conditional and comma operators bind more loosely than ||: such
    // an expression is one test.
    int depth = 0;
    for (size_t i = lo; i < hi; ++i) {
        if (t[i] == "(")
            ++depth;
        else if (t[i] == ")")
            --depth;
        else if (depth == 0 && (t[i] == "?" || t[i] == ","))
            return leaf(Expr::OTHER, otherText(t, lo, hi));
    }
    std::vector<Expr> parts;
    for (auto [a, b] : splitAt(t, lo, hi, "||"))
        parts.push_back(parseAnd(t, a, b));
    return combine(Expr::OR, std::move(parts));
}

std::string print(const Expr &e)
{
    switch (e.kind) {
    case Expr::TRUE:
        return "1";
    case Expr::FALSE:
        return "0";
    case Expr::DEFINED:
        return "defined(" + e.text + ")";
    case Expr::VALUE:
        return e.text;
    case Expr::OTHER:
        return "[" + e.text + "]";
    case Expr::NOT: {
        const Expr &k = e.kids[0];
        bool wrap = k.kind == Expr::AND || k.kind == Expr::OR;
        return "!" + (wrap ? "(" + print(k) + ")" : print(k));
    }
    case Expr::AND:
    case Expr::OR: {
        std::string s;
        for (const Expr &k : e.kids) {
            if (!s.empty())
                s += e.kind == Expr::AND ? "&&" : "||";
            bool wrap = e.kind == Expr::AND && k.kind == Expr::OR;
            s += wrap ? "(" + print(k) + ")" : print(k);
        }
        return s;
    }
    }
    return "";
}

std::vector<std::string> conjuncts(const Expr &e)
{
    std::vector<std::string> out;
    if (e.kind == Expr::TRUE)
        return out;
    if (e.kind == Expr::AND) {
        for (const Expr &k : e.kids)
            out.push_back(k.kind == Expr::OR ? "(" + print(k) + ")" : print(k));
        return out;
    }
    out.push_back(e.kind == Expr::OR ? "(" + print(e) + ")" : print(e));
    return out;
}

Expr parseExpr(const std::string &s)
{
    std::vector<std::string> t = tokenize(s);
    return parseOr(t, 0, t.size());
}

// One open #if: the conditions of its branches so far.
struct Frame {
    std::vector<Expr> prior; // of the earlier branches
    Expr current = leaf(Expr::TRUE);
    bool inElse = false;
    bool includeGuard = false; // the whole file's #ifndef X / #define X
};

Expr branchCondition(const Frame &f)
{
    if (f.includeGuard)
        return leaf(Expr::TRUE);
    std::vector<Expr> parts;
    for (const Expr &p : f.prior)
        parts.push_back(negate(p));
    if (!f.inElse)
        parts.push_back(f.current);
    return combine(Expr::AND, std::move(parts));
}

struct Directive {
    unsigned line;
    std::string name;
    std::string rest;
};

std::vector<Directive> directives(const char *text, size_t size)
{
    std::vector<Directive> out;
    for (const Logical &l : logicalLines(text, size)) {
        size_t i = 0, n = l.text.size();
        while (i < n && blank(l.text[i]))
            ++i;
        if (i >= n || l.text[i] != '#')
            continue;
        ++i;
        while (i < n && blank(l.text[i]))
            ++i;
        size_t start = i;
        while (i < n && wordChar(l.text[i]))
            ++i;
        out.push_back({l.line, l.text.substr(start, i - start), l.text.substr(i)});
    }
    return out;
}

std::string firstWord(const std::string &s)
{
    std::vector<std::string> t = tokenize(s);
    return t.empty() ? "" : t[0];
}

// Whether ds opens with "#ifndef X" (or "#if !defined(X)") and "#define X"
// and the #endif of the first is the last directive.
bool includeGuarded(const std::vector<Directive> &ds)
{
    if (ds.size() < 3 || ds[1].name != "define")
        return false;
    std::string guard;
    if (ds[0].name == "ifndef") {
        guard = firstWord(ds[0].rest);
    } else if (ds[0].name == "if") {
        Expr e = parseExpr(ds[0].rest);
        if (e.kind == Expr::NOT && e.kids[0].kind == Expr::DEFINED)
            guard = e.kids[0].text;
    }
    if (guard.empty() || firstWord(ds[1].rest) != guard)
        return false;
    int depth = 0;
    for (size_t i = 0; i < ds.size(); ++i) {
        const std::string &n = ds[i].name;
        if (n == "if" || n == "ifdef" || n == "ifndef")
            ++depth;
        else if (n == "endif" && --depth == 0)
            return i == ds.size() - 1;
    }
    return false;
}

MacroDefinition macroDefinition(const Directive &d, const std::string &name, const std::vector<std::string> &cond)
{
    MacroDefinition m;
    m.name = name;
    m.line = d.line;
    m.undef = d.name == "undef";
    m.cond = cond;
    if (m.undef)
        return m;
    size_t at = d.rest.find(name);
    size_t after = at + name.size();
    if (after < d.rest.size() && d.rest[after] == '(') {
        m.body = "()";
        return m;
    }
    std::vector<std::string> t = tokenize(d.rest.substr(after));
    for (const std::string &w : t)
        m.body += w;
    return m;
}

// The canonical text as tokens: "||", "&&", "!", "(", ")", "defined(X)",
// "[...]" and words.
std::vector<std::string> canonicalTokens(const std::string &s)
{
    std::vector<std::string> out;
    size_t i = 0, n = s.size();
    while (i < n) {
        size_t start = i;
        if (s.compare(i, 2, "||") == 0 || s.compare(i, 2, "&&") == 0) {
            i += 2;
        } else if (s[i] == '!' || s[i] == '(' || s[i] == ')') {
            i += 1;
        } else if (s[i] == '[') {
            size_t close = s.find(']', i);
            i = close == std::string::npos ? n : close + 1;
        } else if (s.compare(i, 8, "defined(") == 0) {
            size_t close = s.find(')', i);
            i = close == std::string::npos ? n : close + 1;
        } else if (wordChar(s[i])) {
            while (i < n && wordChar(s[i]))
                ++i;
        } else {
            ++i;
            continue;
        }
        out.push_back(s.substr(start, i - start));
    }
    return out;
}

struct Evaluation {
    const std::vector<std::string> &t;
    size_t i;
    const std::function<int(const std::string &)> &atom;
};

int evalOr(Evaluation &e);

int evalUnary(Evaluation &e)
{
    if (e.i >= e.t.size())
        return -1;
    const std::string &w = e.t[e.i++];
    if (w == "!") {
        int v = evalUnary(e);
        return v < 0 ? -1 : !v;
    }
    if (w == "(") {
        int v = evalOr(e);
        if (e.i < e.t.size() && e.t[e.i] == ")")
            ++e.i;
        return v;
    }
    if (w == "1" || w == "0")
        return w == "1";
    return e.atom(w);
}

int evalAnd(Evaluation &e)
{
    int v = evalUnary(e);
    while (e.i < e.t.size() && e.t[e.i] == "&&") {
        ++e.i;
        int w = evalUnary(e);
        v = v == 0 || w == 0 ? 0 : v == 1 && w == 1 ? 1 : -1;
    }
    return v;
}

int evalOr(Evaluation &e)
{
    int v = evalAnd(e);
    while (e.i < e.t.size() && e.t[e.i] == "||") {
        ++e.i;
        int w = evalAnd(e);
        v = v == 1 || w == 1 ? 1 : v == 0 && w == 0 ? 0 : -1;
    }
    return v;
}

bool keyword(const std::string &w)
{
    static const char *const words[] = {
        "auto",     "break",    "case",     "char",   "const",    "continue", "default",  "do",
        "double",   "else",     "enum",     "extern", "float",    "for",      "goto",     "if",
        "inline",   "int",      "long",     "register", "restrict", "return", "short",    "signed",
        "sizeof",   "static",   "struct",   "switch", "typedef",  "union",    "unsigned", "void",
        "volatile", "while",    "_Bool",    "_Complex", "_Static_assert", "_Thread_local", "_Noreturn",
        "_Alignas", "_Atomic",  "__attribute__", "__inline", "__inline__", "__extension__", "asm", "__asm__",
        nullptr};
    for (int i = 0; words[i] != nullptr; ++i)
        if (w == words[i])
            return true;
    return false;
}

struct Token {
    std::string text;
    unsigned line;
};

// The names one file-scope declaration declares: the identifier before
// the first "(" of a function's declarator, else the last identifier of
// each declarator (its initializer and array bounds left out).
void declaredNames(const std::vector<Token> &st, std::vector<std::pair<std::string, unsigned>> &out)
{
    if (st.size() < 2 || st[0].text == "typedef" || st[0].text == "_Static_assert")
        return;
    size_t first = 0;
    int paren = 0, bracket = 0;
    bool initializer = false;
    const Token *last = nullptr;
    for (size_t i = 0; i <= st.size(); ++i) {
        const std::string &t = i < st.size() ? st[i].text : std::string(",");
        if (t == "(" || t == "[") {
            if (t == "(" && paren == 0 && bracket == 0 && !initializer) {
                // A function's declarator: the name before its parameters.
                if (last != nullptr && i > first && &st[i - 1] == last && i - 1 > first)
                    out.emplace_back(last->text, last->line);
                last = nullptr;
                initializer = true; // nothing after the parameters is a name
            }
            ++(t == "(" ? paren : bracket);
        } else if (t == ")" || t == "]") {
            --(t == ")" ? paren : bracket);
        } else if (t == "=" && paren == 0 && bracket == 0) {
            if (last != nullptr && !initializer)
                out.emplace_back(last->text, last->line);
            last = nullptr;
            initializer = true;
        } else if (t == "," && paren == 0 && bracket == 0) {
            if (last != nullptr && !initializer)
                out.emplace_back(last->text, last->line);
            last = nullptr;
            initializer = false;
            first = i + 1;
        } else if (paren == 0 && bracket == 0 && !initializer && identifier(t) &&
                   std::isdigit(static_cast<unsigned char>(t[0])) == 0 && !keyword(t)) {
            last = &st[i];
        }
    }
}

// Each token of the text's code lines (its directives left out), with its
// line, in order.
template <class Each>
void codeTokens(const char *text, size_t size, Each &&each)
{
    for (const Logical &l : logicalLines(text, size)) {
        size_t i = 0;
        while (i < l.text.size() && blank(l.text[i]))
            ++i;
        if (i < l.text.size() && l.text[i] == '#')
            continue;
        for (std::string &t : tokenize(l.text))
            each(t, l.line);
    }
}

// The functions and variables the file declares or defines at file scope,
// in every branch: the text of code lines, braces counted.
std::vector<std::pair<std::string, unsigned>> fileDeclarations(const char *text, size_t size)
{
    std::vector<std::pair<std::string, unsigned>> out;
    std::vector<Token> st;
    int depth = 0;
    bool initializer = false; // the braces at depth 0 are an initializer's
    codeTokens(text, size, [&](std::string &t, unsigned line) {
        if (t == "{") {
            // A function's body, or a structure's or initializer's.
            if (depth++ == 0) {
                bool function = false;
                for (const Token &k : st) {
                    initializer = initializer || k.text == "=";
                    function = function || k.text == "(";
                }
                if (function && !initializer)
                    declaredNames(st, out);
            }
        } else if (t == "}") {
            if (depth > 0 && --depth == 0 && !initializer)
                st.clear();
        } else if (depth == 0 && t == ";") {
            declaredNames(st, out);
            st.clear();
            initializer = false;
        } else if (depth == 0) {
            st.push_back({std::move(t), line});
        }
    });
    return out;
}

} // namespace

std::vector<std::pair<std::string, unsigned>> typeNames(const char *text, size_t size)
{
    std::vector<std::pair<std::string, unsigned>> out;
    // For each open brace: whether it is a structure's or union's body
    // ('s'), an enumeration's ('e') or anything else ('o').
    std::string bodies;
    std::vector<bool> typedefs; // for each open brace: its statement began with typedef
    std::vector<Token> st;      // the statement so far at the current depth
    bool tagNext = false, enumNext = false, pendingBody = false, pendingEnum = false;
    Token tag{"", 0};
    auto name = [](const std::string &t) {
        return identifier(t) && std::isdigit(static_cast<unsigned char>(t[0])) == 0 && !keyword(t);
    };
    // The declarator's name of a member or typedef: the last name outside
    // parentheses and brackets, else the first inside "(*".
    auto declarator = [&](const std::vector<Token> &toks) {
        int paren = 0, bracket = 0;
        const Token *last = nullptr, *pointer = nullptr;
        for (size_t i = 0; i < toks.size(); ++i) {
            const std::string &t = toks[i].text;
            if (t == "(" || t == ")")
                paren += t == "(" ? 1 : -1;
            else if (t == "[" || t == "]")
                bracket += t == "[" ? 1 : -1;
            else if (t == ":" && paren == 0 && bracket == 0)
                break;
            else if (name(t) && bracket == 0) {
                if (paren == 0)
                    last = &toks[i];
                else if (pointer == nullptr && i > 0 && toks[i - 1].text == "*")
                    pointer = &toks[i];
            }
        }
        if (last == nullptr)
            last = pointer;
        if (last != nullptr)
            out.emplace_back(last->text, last->line);
    };
    codeTokens(text, size, [&](std::string &t, unsigned line) {
        char in = bodies.empty() ? 0 : bodies.back();
        if (tagNext || enumNext) {
            bool wasEnum = enumNext;
            tagNext = enumNext = false;
            if (name(t)) {
                // A tag the text defines, not one it only names.
                tag = {t, line};
                pendingBody = !wasEnum;
                pendingEnum = wasEnum;
                st.push_back({t, line});
                return;
            }
            pendingBody = !wasEnum;
            pendingEnum = wasEnum;
        }
        if (t == "struct" || t == "union" || t == "enum") {
            (t == "enum" ? enumNext : tagNext) = true;
            st.push_back({t, line});
            return;
        }
        if (t == "{") {
            if (!tag.text.empty() && (pendingBody || pendingEnum))
                out.emplace_back(tag.text, tag.line);
            tag.text.clear();
            bodies.push_back(pendingBody ? 's' : pendingEnum ? 'e' : 'o');
            typedefs.push_back(!st.empty() && st[0].text == "typedef");
            pendingBody = pendingEnum = false;
            st.clear();
            return;
        }
        pendingBody = pendingEnum = false;
        tag.text.clear();
        if (t == "}") {
            bool typedefBody = false;
            if (!bodies.empty()) {
                bodies.pop_back();
                typedefBody = typedefs.back();
                typedefs.pop_back();
            }
            if (in == 'e' && !st.empty() && name(st[0].text))
                out.emplace_back(st[0].text, st[0].line);
            // What follows a body belongs to the declaration around it.
            st.clear();
            st.push_back({typedefBody ? "typedef" : "}", line});
            return;
        }
        if (in == 'e') {
            if (t == ",") {
                if (!st.empty() && name(st[0].text))
                    out.emplace_back(st[0].text, st[0].line);
                st.clear();
            } else {
                st.push_back({std::move(t), line});
            }
            return;
        }
        if (t == ";" || (t == "," && in == 's')) {
            if (in == 's' || (!st.empty() && st[0].text == "typedef"))
                declarator(st);
            if (t == ";")
                st.clear();
            else
                // The next declarator of the same member's line.
                st.erase(std::remove_if(st.begin(), st.end(), [&](const Token &k) { return name(k.text); }),
                         st.end());
            return;
        }
        st.push_back({std::move(t), line});
    });
    return out;
}

int conditionValue(const std::string &text, const std::function<int(const std::string &)> &atom)
{
    if (text.empty())
        return 1;
    std::vector<std::string> t = canonicalTokens(text);
    Evaluation e{t, 0, atom};
    return evalOr(e);
}

std::string testedMacro(const std::string &atom)
{
    if (atom.compare(0, 8, "defined(") == 0 && atom.back() == ')')
        return atom.substr(8, atom.size() - 9);
    if (identifier(atom) && std::isdigit(static_cast<unsigned char>(atom[0])) == 0)
        return atom;
    return "";
}

std::vector<std::string> parseCondition(const std::string &expr)
{
    return conjuncts(parseExpr(expr));
}

FileConditions scanConditions(const char *text, size_t size)
{
    FileConditions fc;
    fc.changes.push_back({1, {}});
    if (text == nullptr)
        return fc;
    std::vector<Directive> ds = directives(text, size);
    bool guarded = includeGuarded(ds);
    std::vector<Frame> stack;
    // What holds after the directive at line, from the next line on.
    auto settle = [&](unsigned line) {
        std::vector<Expr> parts;
        for (const Frame &f : stack)
            parts.push_back(branchCondition(f));
        Expr all = combine(Expr::AND, std::move(parts));
        fc.changes.push_back({line + 1, conjuncts(all)});
    };
    for (size_t i = 0; i < ds.size(); ++i) {
        const Directive &d = ds[i];
        if (d.name == "if" || d.name == "ifdef" || d.name == "ifndef") {
            Frame f;
            if (d.name == "if")
                f.current = parseExpr(d.rest);
            else if (d.name == "ifdef")
                f.current = leaf(Expr::DEFINED, firstWord(d.rest));
            else
                f.current = negate(leaf(Expr::DEFINED, firstWord(d.rest)));
            f.includeGuard = guarded && i == 0;
            stack.push_back(std::move(f));
        } else if ((d.name == "elif" || d.name == "elifdef" || d.name == "elifndef") && !stack.empty()) {
            Frame &f = stack.back();
            f.prior.push_back(std::move(f.current));
            if (d.name == "elif")
                f.current = parseExpr(d.rest);
            else if (d.name == "elifdef")
                f.current = leaf(Expr::DEFINED, firstWord(d.rest));
            else
                f.current = negate(leaf(Expr::DEFINED, firstWord(d.rest)));
        } else if (d.name == "else" && !stack.empty()) {
            Frame &f = stack.back();
            f.prior.push_back(std::move(f.current));
            f.current = leaf(Expr::TRUE);
            f.inElse = true;
        } else if (d.name == "endif" && !stack.empty()) {
            stack.pop_back();
        } else if (d.name == "include" || d.name == "include_next") {
            size_t b = d.rest.find_first_of("\"<");
            size_t e = b == std::string::npos ? b : d.rest.find(d.rest[b] == '<' ? '>' : '"', b + 1);
            if (e != std::string::npos && e > b + 1)
                fc.includes.push_back({d.rest.substr(b + 1, e - b - 1), d.rest[b] == '<', d.line});
            continue;
        } else if (d.name == "define" || d.name == "undef") {
            std::string name = firstWord(d.rest);
            if (!identifier(name))
                continue;
            const std::vector<std::string> &now = fc.changes.back().second;
            fc.definitions.push_back(macroDefinition(d, name, now));
            // A definition where the branch requires the name undefined is
            // the program's fallback for it.
            if (d.name == "define")
                for (const std::string &c : now)
                    if (c == "!defined(" + name + ")" || c == "!" + name) {
                        fc.fallbacks.emplace_back(name, d.line);
                        break;
                    }
            continue;
        } else {
            continue;
        }
        settle(d.line);
    }
    for (const auto &[name, line] : fileDeclarations(text, size)) {
        MacroDefinition m;
        m.name = name;
        m.line = line;
        m.cond = conditionAt(fc, line);
        fc.declarations.push_back(std::move(m));
    }
    return fc;
}

const std::vector<std::string> &conditionAt(const FileConditions &fc, unsigned line)
{
    size_t lo = 0, hi = fc.changes.size();
    // The last change at or before line.
    while (hi - lo > 1) {
        size_t mid = (lo + hi) / 2;
        if (fc.changes[mid].first <= line)
            lo = mid;
        else
            hi = mid;
    }
    return fc.changes[lo].second;
}

std::vector<std::string> conditionMacros(const std::vector<std::string> &conjuncts)
{
    std::vector<std::string> names;
    for (const std::string &c : conjuncts) {
        for (size_t i = 0; i < c.size();) {
            // Inside an other test only the names outside literals count;
            // there are none in canonical texts but in brackets.
            if (!(std::isalpha(static_cast<unsigned char>(c[i])) != 0 || c[i] == '_') ||
                (i > 0 && (wordChar(c[i - 1]) || c[i - 1] == '.'))) {
                ++i;
                continue;
            }
            size_t start = i;
            while (i < c.size() && wordChar(c[i]))
                ++i;
            std::string w = c.substr(start, i - start);
            if (w == "defined" || w == "__has_include" || w == "__has_include_next")
                continue;
            bool known = false;
            for (const std::string &n : names)
                known = known || n == w;
            if (!known)
                names.push_back(w);
        }
    }
    return names;
}
