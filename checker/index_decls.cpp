// The program's own declarations and the uses of declared names.
#include "index_context.h"

#include <cstring>

namespace indexer {

// A use of a static whose declaration got no line (it lies in a header we
// do not index) is left out: the database takes such a use only after a
// line that names it.
static void staticUse(Ctx &cx, const char *key, const Pos &p, const std::string &name)
{
    if (cx.named.count(name) != 0)
        line(cx, key, p, name);
}

void functionDecl(Ctx &cx, CXCursor c)
{
    std::string name = cxText(clang_getCursorSpelling(c)), type = typeOf(c);
    Pos p;
    if (!posOf(cx, clang_getCursorLocation(c), name, p))
        return;
    bool def = clang_isCursorDefinition(c) != 0, stat = internal(c);
    line(cx, def ? (stat ? "dsf" : "def") : (stat ? "Dsf" : "Def"), p, name, type);
    if (stat)
        return;
    if (def) {
        auto it = cx.inlines.find(name);
        if (it != cx.inlines.end() && it->second.definition) {
            it->second.entry = cx.link->entries.size();
            it->second.written = true;
        }
    }
    linkEntry(cx, def ? 'D' : 'd', p, name, c);
}

void localDecl(Ctx &cx, CXCursor c, const Pos &p, const std::string &name)
{
    unsigned n = cx.nextLocal++;
    cx.localNumber[identity(c)] = n;
    line(cx, "dl", p, name, std::to_string(n) + " " + typeOf(c));
}

void varDecl(Ctx &cx, CXCursor c)
{
    std::string name = cxText(clang_getCursorSpelling(c)), type = typeOf(c);
    Pos p;
    if (!posOf(cx, clang_getCursorLocation(c), name, p))
        return;
    CX_StorageClass sc = clang_Cursor_getStorageClass(c);
    bool hasInit = !clang_Cursor_isNull(clang_Cursor_getVarDeclInitializer(c));
    if (fileScope(c)) {
        if (internal(c)) {
            line(cx, "ds", p, name, type);
        } else if (sc == CX_SC_Extern && !hasInit) {
            line(cx, "De", p, name, type);
            linkEntry(cx, 'd', p, name, c);
        } else {
            line(cx, "de", p, name, type);
            linkEntry(cx, 'D', p, name, c);
        }
    } else if (sc == CX_SC_Static) {
        line(cx, "dls", p, name, type);
    } else if (sc == CX_SC_Extern) {
        line(cx, "De", p, name, type);
        linkEntry(cx, 'd', p, name, c);
    } else {
        localDecl(cx, c, p, name);
    }
}

void tagDecl(Ctx &cx, CXCursor c, const char *key)
{
    if (!clang_isCursorDefinition(c) || clang_Cursor_isAnonymous(c))
        return;
    std::string name = cxText(clang_getCursorSpelling(c));
    if (name.empty() || name.find(' ') != std::string::npos || !cx.tagsWritten.insert(identity(c)).second)
        return;
    Pos p;
    if (posOf(cx, clang_getCursorLocation(c), name, p))
        line(cx, key, p, name, typeOf(c));
}

// The front end declares its built-in functions where they are first called,
// like implicit declarations; they belong to no program and no library.
static bool compilerBuiltin(const std::string &name)
{
    for (const char *prefix : {"__builtin_", "__sync_", "__atomic_", "__c11_atomic_"})
        if (name.compare(0, std::strlen(prefix), prefix) == 0)
            return true;
    return false;
}

// A function or variable the program declares or defines itself (extern
// char **environ;, its own strlcpy) is the program's, though a system
// header declares it too: the program does not rely on that header for it.
// A declaration is met before its uses; a definition may come after them.
static bool programOwn(Ctx &cx, CXCursor ref)
{
    if (cx.own.count(identity(ref)) != 0)
        return true;
    CXCursor def = clang_getCursorDefinition(ref);
    return !clang_Cursor_isNull(def) && !systemFile(cx, fileOf(def));
}

void declRef(Ctx &cx, CXCursor c)
{
    CXCursor ref = clang_getCursorReferenced(c);
    if (clang_Cursor_isNull(ref) || fileOf(ref) == nullptr)
        return; // compiler built-ins
    noteInternalUse(cx, ref);
    std::string name = cxText(clang_getCursorSpelling(ref));
    Pos p;
    if (!posOf(cx, clang_getCursorLocation(c), name, p))
        return;
    CXCursorKind k = clang_getCursorKind(ref);
    if (k == CXCursor_FunctionDecl) {
        // A built-in first called in a system header is declared there, and
        // is the compiler's still.
        if (compilerBuiltin(name) || (!programOwn(cx, ref) && apiUse(cx, ref, p, true)))
            return;
        // A call of an undeclared function declares it where it stands.
        bool implicit = cx.implicit.count(identity(ref)) != 0;
        if (!implicit && clang_equalLocations(clang_getCursorLocation(ref), clang_getCursorLocation(c))) {
            implicit = true;
            cx.implicit.insert(identity(ref));
            std::string type = typeOf(ref);
            line(cx, "Ief", p, name, type);
            linkEntry(cx, 'i', p, name, ref);
        }
        if (implicit && undeclaredApi(cx, p, name))
            return;
        if (internal(ref)) {
            staticUse(cx, "cs", p, name);
        } else {
            line(cx, "ce", p, name);
            linkUse(cx, p, name);
        }
    } else if (k == CXCursor_VarDecl) {
        if (!programOwn(cx, ref) && apiUse(cx, ref, p, false))
            return;
        CX_StorageClass sc = clang_Cursor_getStorageClass(ref);
        if (fileScope(ref) ? !internal(ref) : sc == CX_SC_Extern) {
            line(cx, "le", p, name);
            linkUse(cx, p, name);
        } else if (fileScope(ref)) {
            staticUse(cx, "ls", p, name);
        } else if (sc == CX_SC_Static) {
            staticUse(cx, "lls", p, name);
        } else {
            auto it = cx.localNumber.find(identity(ref));
            if (it != cx.localNumber.end())
                line(cx, "la", p, std::to_string(it->second));
        }
    } else if (k == CXCursor_ParmDecl) {
        auto it = cx.localNumber.find(identity(ref));
        if (it != cx.localNumber.end())
            line(cx, "la", p, std::to_string(it->second));
    } else if (k == CXCursor_EnumConstantDecl) {
        apiUse(cx, ref, p, false);
    }
}

void typeRef(Ctx &cx, CXCursor c)
{
    CXCursor ref = clang_getCursorReferenced(c);
    if (clang_Cursor_isNull(ref))
        return;
    Pos p;
    if (posOf(cx, clang_getCursorLocation(c), cxText(clang_getCursorSpelling(ref)), p))
        apiUse(cx, ref, p, false);
}

void memberRef(Ctx &cx, CXCursor c)
{
    CXCursor ref = clang_getCursorReferenced(c);
    if (clang_Cursor_isNull(ref) || clang_getCursorKind(ref) != CXCursor_FieldDecl)
        return;
    std::string name = cxText(clang_getCursorSpelling(ref));
    Pos p;
    if (!name.empty() && posOf(cx, clang_getCursorLocation(c), name, p))
        apiUse(cx, ref, p, false);
}

} // namespace indexer
