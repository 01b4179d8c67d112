// Macro uses, followed through the macros a body expands.
#include "index_context.h"

namespace indexer {

// What a definition's body names, its parameters left out.
static const MacroBody &macroBody(Ctx &cx, CXCursor def)
{
    auto it = cx.bodies.find(def.data[0]);
    if (it != cx.bodies.end())
        return it->second;
    MacroBody body;
    CXToken *tokens = nullptr;
    unsigned n = 0;
    clang_tokenize(cx.tu, clang_getCursorExtent(def), &tokens, &n);
    std::set<std::string> params;
    unsigned i = 1;
    if (clang_Cursor_isMacroFunctionLike(def) && n > 1 && cxText(clang_getTokenSpelling(cx.tu, tokens[1])) == "(") {
        for (i = 2; i < n; ++i) {
            std::string t = cxText(clang_getTokenSpelling(cx.tu, tokens[i]));
            if (t == ")") {
                ++i;
                break;
            }
            params.insert(t);
        }
    }
    std::string self = cxText(clang_getCursorSpelling(def));
    for (; i < n; ++i) {
        if (clang_getTokenKind(tokens[i]) != CXToken_Identifier)
            continue;
        std::string t = cxText(clang_getTokenSpelling(cx.tu, tokens[i]));
        if (params.count(t) != 0)
            continue;
        body.idents.insert(t);
        if (t != self && cx.macros.count(t) != 0)
            body.macros.push_back(t);
    }
    clang_disposeTokens(cx.tu, tokens, n);
    return cx.bodies.emplace(def.data[0], body).first->second;
}

// A use of macro def at p; the front end records only the outermost
// expansion, so the macros its body uses are followed here.
static void macroAt(Ctx &cx, CXCursor def, const std::string &name, const Pos &p, int depth)
{
    if (depth > 32)
        return;
    if (apiUse(cx, def, p, false)) {
        cx.systemMacroAt.emplace(p.file, p.line, p.column);
        return;
    }
    line(cx, "cm", p, name);
    cx.programExpanded[{p.file, p.line, p.column}].push_back(def);
    const MacroBody &body = macroBody(cx, def);
    cx.programSpelled[{p.file, p.line, p.column}].insert(body.idents.begin(), body.idents.end());
    for (const std::string &inner : body.macros) {
        auto it = cx.macros.find(inner);
        if (it != cx.macros.end())
            macroAt(cx, it->second, inner, p, depth + 1);
    }
}

void macroUse(Ctx &cx, CXCursor c)
{
    CXCursor def = clang_getCursorReferenced(c);
    if (clang_Cursor_isNull(def) || fileOf(def) == nullptr)
        return; // built-in and command-line macros
    std::string name = cxText(clang_getCursorSpelling(c));
    Pos p;
    if (posOf(cx, clang_getCursorLocation(c), name, p))
        macroAt(cx, def, name, p, 0);
}

// The definitions of the program's macros expanded at p whose bodies spell
// name.
Places spelledIn(Ctx &cx, const Pos &p, const std::string &name)
{
    Places out;
    auto it = cx.programExpanded.find({p.file, p.line, p.column});
    if (it == cx.programExpanded.end())
        return out;
    for (CXCursor def : it->second) {
        if (macroBody(cx, def).idents.count(name) == 0)
            continue;
        SpelledIn s;
        s.macro = cxText(clang_getCursorSpelling(def));
        clang_getFileLocation(clang_getCursorLocation(def), &s.file, &s.line, nullptr, nullptr);
        if (s.file != nullptr)
            out.push_back(s);
    }
    return out;
}

} // namespace indexer
