// The link file's entries: definitions, declarations and references of
// external names, the attributes that change what a definition gives the
// linker, inline definitions, and the references no emitted code makes.
#include "index_context.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace indexer {

// The attributes of declaration c as the front end prints them, or an
// empty text when it has none the interface leaves unnamed (gnu_inline,
// alias, weak): only their printed form tells them.
std::string printedAttributes(CXCursor c)
{
    bool has = false;
    clang_visitChildren(
        c,
        [](CXCursor child, CXCursor, CXClientData data) {
            if (clang_getCursorKind(child) != CXCursor_UnexposedAttr)
                return CXChildVisit_Continue;
            *static_cast<bool *>(data) = true;
            return CXChildVisit_Break;
        },
        &has);
    if (!has)
        return "";
    CXPrintingPolicy policy = clang_getCursorPrintingPolicy(c);
    clang_PrintingPolicy_setProperty(policy, CXPrintingPolicy_TerseOutput, 1);
    std::string text = cxText(clang_getCursorPrettyPrinted(c, policy));
    clang_PrintingPolicy_dispose(policy);
    size_t at = std::min(text.find("__attribute__"), text.find("[["));
    return at == std::string::npos ? "" : text.substr(at);
}

bool attributeNamed(const std::string &attrs, const char *name, bool call)
{
    size_t len = std::strlen(name);
    for (size_t at = attrs.find(name); at != std::string::npos; at = attrs.find(name, at + 1)) {
        char before = at > 0 ? attrs[at - 1] : ' ', after = at + len < attrs.size() ? attrs[at + len] : ' ';
        if (!std::isalnum(static_cast<unsigned char>(before)) && before != '_' &&
            (call ? after == '(' : !std::isalnum(static_cast<unsigned char>(after)) && after != '_'))
            return true;
    }
    return false;
}

// Link entries carry canonical types: files that spell one type through
// different typedefs still agree. A declaration that aliases another name
// defines it ('D'), as the linker sees it; a weak definition is 'W', which
// no other definition conflicts with.
void linkEntry(Ctx &cx, char kind, const Pos &p, const std::string &name, CXCursor decl)
{
    std::string type = cxText(clang_getTypeSpelling(clang_getCanonicalType(clang_getCursorType(decl))));
    if (kind == 'D' || kind == 'd') {
        std::string attrs = printedAttributes(decl);
        if (attributeNamed(attrs, "alias", true) || attributeNamed(attrs, "__alias__", true))
            kind = 'D';
        if (kind == 'D' && (attributeNamed(attrs, "weak", false) || attributeNamed(attrs, "__weak__", false)))
            kind = 'W';
    }
    cx.link->entries.push_back({kind, name, note(cx, p.file).name, p.line, p.column, type});
}

void linkUse(Ctx &cx, const Pos &p, const std::string &name)
{
    if (cx.inside != nullptr)
        cx.heldRefs[cx.inside].push_back(cx.link->entries.size());
    cx.link->entries.push_back({'r', name, note(cx, p.file).name, p.line, p.column, ""});
}

// Whether function declaration c carries __attribute__((gnu_inline)), which
// the front end's interface does not name: its printed form does.
static bool gnuInlineAttribute(CXCursor c)
{
    return printedAttributes(c).find("gnu_inline") != std::string::npos;
}

// A file-scope declaration of a function, in any file of the program:
// each counts for whether an inline definition defines the function.
void noteInline(Ctx &cx, CXCursor c)
{
    if (internal(c))
        return;
    bool inl = clang_Cursor_isFunctionInlined(c) != 0, ext = clang_Cursor_getStorageClass(c) == CX_SC_Extern;
    bool def = clang_isCursorDefinition(c) != 0;
    if (inl && !ext && !def)
        return;
    InlineNote &n = cx.inlines[cxText(clang_getCursorSpelling(c))];
    n.plain = n.plain || !inl;
    n.externSeen = n.externSeen || ext;
    if (def && inl) {
        n.definition = true;
        n.gnu = cx.settings->gnuInline || gnuInlineAttribute(c);
        n.definedExtern = ext;
    }
}

// An inline definition that gives the linker nothing is only a declaration
// to the link step: a header's inline function defined in many files is no
// conflict. With C99's meaning that is one whose declarations in the unit
// all say inline and none extern; with GNU's, one defined "extern inline".
void inlineDefinitions(Ctx &cx)
{
    for (const auto &[name, n] : cx.inlines) {
        if (!n.written)
            continue;
        bool external = n.gnu ? !n.definedExtern : n.plain || n.externSeen;
        if (!external)
            cx.link->entries[n.entry].kind = 'd';
    }
}

void noteInternalUse(Ctx &cx, CXCursor ref)
{
    CXCursorKind k = clang_getCursorKind(ref);
    if ((k != CXCursor_FunctionDecl && k != CXCursor_VarDecl) || !fileScope(ref) || !internal(ref))
        return;
    if (cx.inside != nullptr)
        cx.internalUses[cx.inside].push_back(identity(ref));
    else
        cx.emittedUses.push_back(identity(ref));
}

// Drops the link references of the internal functions and variables that
// nothing emitted names (a header's static inline function the unit never
// calls): a linker never sees them.
void unemittedReferences(Ctx &cx)
{
    std::unordered_set<const void *> emitted;
    std::vector<const void *> todo = cx.emittedUses;
    while (!todo.empty()) {
        const void *d = todo.back();
        todo.pop_back();
        if (!emitted.insert(d).second)
            continue;
        auto it = cx.internalUses.find(d);
        if (it != cx.internalUses.end())
            todo.insert(todo.end(), it->second.begin(), it->second.end());
    }
    std::vector<char> drop(cx.link->entries.size(), 0);
    bool any = false;
    for (const auto &[d, refs] : cx.heldRefs)
        if (!emitted.count(d))
            for (size_t i : refs)
                drop[i] = 1, any = true;
    if (!any)
        return;
    std::vector<LinkEntry> kept;
    for (size_t i = 0; i < drop.size(); ++i)
        if (!drop[i])
            kept.push_back(std::move(cx.link->entries[i]));
    cx.link->entries = std::move(kept);
}

} // namespace indexer
