// Where the indexer stands: the files of the unit as the symbol file names
// them, the places of identifiers in them, the symbol lines, and what the
// front end tells of a declaration (its file, scope, linkage, identity).
#include "index_context.h"

namespace indexer {

const FileNote &note(Ctx &cx, CXFile f)
{
    auto it = cx.files.find(f);
    if (it != cx.files.end())
        return it->second;
    FileNote n;
    n.name = cxText(clang_getFileName(f));
    bool hidden = !cx.settings->hidden.empty() && n.name == cx.settings->hidden;
    // The front end joins directories as written: "./m.h", "dir/./m.h".
    for (size_t at; (at = n.name.find("/./")) != std::string::npos;)
        n.name.erase(at, 2);
    while (n.name.compare(0, 2, "./") == 0)
        n.name.erase(0, 2);
    const std::string &cwd = cx.settings->cwd;
    if (!cwd.empty() && n.name.size() > cwd.size() + 1 && n.name.compare(0, cwd.size(), cwd) == 0 &&
        n.name[cwd.size()] == '/')
        n.name = n.name.substr(cwd.size() + 1);
    n.system = clang_Location_isInSystemHeader(clang_getLocationForOffset(cx.tu, f, 0)) != 0 &&
               !programHeader(cxText(clang_File_tryGetRealPathName(f)), cx.settings->programDirs,
                              cx.settings->systemDirs);
    n.indexed = !n.system && !hidden && (f == cx.mainFile || cx.settings->headers);
    if (n.indexed)
        n.text = clang_getFileContents(cx.tu, f, &n.size);
    return cx.files.emplace(f, n).first->second;
}

bool indexed(Ctx &cx, CXFile f)
{
    return f != nullptr && note(cx, f).indexed;
}

bool systemFile(Ctx &cx, CXFile f)
{
    return f != nullptr && note(cx, f).system;
}

static bool identChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Where an identifier stands: the place in one of our files where it is
// written, or where the macro whose body holds it was expanded. Answers
// false outside our files.
bool posOf(Ctx &cx, CXSourceLocation loc, const std::string &name, Pos &p)
{
    CXFile f;
    unsigned line, col, off;
    clang_getFileLocation(loc, &f, &line, &col, &off);
    if (!indexed(cx, f))
        return false;
    // A name that is not written where it stands came from a macro's body.
    // Where a system macro was expanded (directly or through the program's
    // macros), the names that no macro of the program spells came from the
    // system macro: they are that header's business.
    const FileNote &n = note(cx, f);
    size_t len = name.size();
    bool writtenHere = n.text != nullptr && off <= n.size && n.size - off >= len &&
                       name.compare(0, len, n.text + off, len) == 0 &&
                       (n.size - off == len || !identChar(n.text[off + len]));
    bool inSystem = false;
    if (!writtenHere && cx.systemMacroAt.count({f, line, col}) != 0) {
        auto own = cx.programSpelled.find({f, line, col});
        inSystem = own == cx.programSpelled.end() || own->second.count(name) == 0;
    }
    p = {f, line, col, inSystem};
    return true;
}

// One line per identifier occurrence: a macro argument expanded twice is
// still written once.
void line(Ctx &cx, const char *key, const Pos &p, const std::string &ident, const std::string &rest)
{
    if (!cx.written.emplace(key, p.file, p.line, p.column, ident).second)
        return;
    cx.named.insert(ident);
    symLine(*cx.sym, key, note(cx, p.file).name, p.line, p.column, ident, rest);
}

std::string typeOf(CXCursor c)
{
    return cxText(clang_getTypeSpelling(clang_getCursorType(c)));
}

CXFile fileOf(CXCursor c)
{
    CXFile f;
    unsigned line, col, off;
    clang_getExpansionLocation(clang_getCursorLocation(c), &f, &line, &col, &off);
    return f;
}

bool fileScope(CXCursor decl)
{
    CXCursorKind k = clang_getCursorKind(clang_getCursorSemanticParent(decl));
    return k == CXCursor_TranslationUnit;
}

bool internal(CXCursor decl)
{
    return clang_getCursorLinkage(decl) == CXLinkage_Internal;
}

const void *identity(CXCursor decl)
{
    return clang_getCanonicalCursor(decl).data[0];
}

// Whether p stands on a preprocessing directive: testing a system's macro in
// #if or #ifdef is how portable code asks what it has, not a use of it.
bool onDirective(Ctx &cx, const Pos &p)
{
    FileNote &n = cx.files[p.file];
    if (n.text == nullptr)
        return false;
    if (n.directive.empty()) {
        bool start = true, hash = false;
        for (size_t i = 0; i < n.size; ++i) {
            char c = n.text[i];
            if (c == '\n') {
                n.directive.push_back(hash);
                // A directive continued with a backslash goes on.
                bool continued = hash && i > 0 && n.text[i - 1] == '\\';
                start = true;
                hash = continued;
            } else if (start && c == '#') {
                hash = true;
                start = false;
            } else if (c != ' ' && c != '\t') {
                start = false;
            }
        }
        n.directive.push_back(hash);
    }
    return p.line >= 1 && p.line <= n.directive.size() && n.directive[p.line - 1];
}

// Whether the name of declaration c is written where it stands. One that a
// macro makes annotates the system's declaration (a portability library's
// _GL_WARN_ON_USE (gets, "...") redeclares gets to warn of its uses).
bool writtenDeclaration(Ctx &cx, CXCursor c)
{
    CXFile f;
    unsigned line, col, off;
    clang_getExpansionLocation(clang_getCursorLocation(c), &f, &line, &col, &off);
    size_t size = 0;
    const char *text = f != nullptr ? clang_getFileContents(cx.tu, f, &size) : nullptr;
    std::string name = cxText(clang_getCursorSpelling(c));
    size_t len = name.size();
    return text != nullptr && len > 0 && off <= size && size - off >= len && name.compare(0, len, text + off, len) == 0 &&
           (size - off == len || !identChar(text[off + len]));
}

} // namespace indexer
