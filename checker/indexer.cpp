// Keys by construct. Definitions: "de"/"def" global variables and functions,
// "ds"/"dls" file- and block-scope statics, "dsf" static functions, "dl"
// locals and parameters (rest: number, type). Declarations: "De"/"Def"
// extern, "Dsf" static functions, "Ief" implicit function declarations.
// Uses: "ce"/"cs" global and static functions, "le"/"ls"/"lls" global and
// static variables, "la" locals by number. Macros: "dm"/"dpm", "cm". Types:
// "t" typedefs, "ts"/"tu" struct and union definitions. API references: "ct"
// for functions, "at" for everything else, by dotted identifier, with the
// condition of the branch they sit in as rest (guards.h); "hi" for the
// system headers the program includes.
#include "indexer.h"

#include "apiref.h"
#include "frontend.h"
#include "guards.h"
#include "tchk_entries.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

struct FileNote {
    std::string name;     // as written in the symbol file
    bool system = false;  // a system header
    bool indexed = false; // lines are written for it
    const char *text = nullptr; // its contents, as the front end read them
    size_t size = 0;
    std::vector<bool> directive; // by line - 1: the line is a preprocessing directive
};

// What a macro definition's body names, its parameters left out.
struct MacroBody {
    std::vector<std::string> macros;  // the macros known where it was first expanded
    std::set<std::string> idents;     // every identifier
};

// What the declarations of an external function in the unit say about its
// inline definition, which may define nothing for the linker.
struct InlineNote {
    bool plain = false;        // a declaration without inline
    bool externSeen = false;   // a declaration with extern
    bool definition = false;   // an inline definition was seen ...
    bool gnu = false;          // ... with GNU's meaning of inline
    bool definedExtern = false; // ... saying extern
    bool written = false;      // ... and written as link entry number entry
    size_t entry = 0;
};

struct Ctx {
    CXTranslationUnit tu = nullptr;
    const IndexSettings *settings = nullptr;
    SymWriter *sym = nullptr;
    LinkFile *link = nullptr;
    ApiRefs api;
    CXFile mainFile = nullptr;
    std::unordered_map<CXFile, FileNote> files;
    std::unordered_map<const void *, unsigned> localNumber; // declaration -> its "dl" number
    unsigned nextLocal = 1;
    std::unordered_set<const void *> tagsWritten;           // struct/union definitions written
    std::set<std::tuple<std::string, CXFile, unsigned, unsigned, std::string>> written;
    std::set<std::tuple<CXFile, unsigned, unsigned>> systemMacroAt; // expansions of system macros
    // By place of expansion: the identifiers the bodies of the program's
    // macros expanded there spell.
    std::map<std::tuple<CXFile, unsigned, unsigned>, std::set<std::string>> programSpelled;
    std::unordered_set<std::string> named;                          // identifiers of the lines written so far
    std::unordered_map<std::string, CXCursor> macros;               // the latest definition of each macro
    std::unordered_map<const void *, MacroBody> bodies;               // macro definition -> what its body names
    std::unordered_set<const void *> implicit;                      // implicit declarations of functions
    std::set<std::string> undeclaredNoted;                          // standard names reported undeclared
    std::unordered_map<std::string, InlineNote> inlines;            // external functions, by name
    std::unordered_set<const void *> own;  // functions and variables a file of the program declares
    std::unordered_set<std::string> systemMembers;                  // filled when first asked
    bool membersKnown = false;
    // The compiler emits an internal function or variable only when emitted
    // code names it, and the link references inside one it leaves out are
    // no object's needs: by internal declaration, those references and the
    // internal declarations it names; and the internal ones emitted code names.
    const void *inside = nullptr;  // the internal declaration the visit is in
    std::unordered_map<const void *, std::vector<size_t>> heldRefs;
    std::unordered_map<const void *, std::vector<const void *>> internalUses;
    std::vector<const void *> emittedUses;
    UnitConditions conds;                                           // the branches of the program's files
    std::set<std::tuple<CXFile, unsigned, std::string>> inclusionsWritten;
};

struct Pos {
    CXFile file = nullptr;
    unsigned line = 0, column = 0;
    bool inSystemMacro = false; // produced by the body of a system header's macro
};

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

bool identChar(char c)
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
void line(Ctx &cx, const char *key, const Pos &p, const std::string &ident, const std::string &rest = "")
{
    if (!cx.written.emplace(key, p.file, p.line, p.column, ident).second)
        return;
    cx.named.insert(ident);
    symLine(*cx.sym, key, note(cx, p.file).name, p.line, p.column, ident, rest);
}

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

// A use of name outside the profile. A name that X/Open defined before the
// POSIX base did gets the base edition named too: the user may only have
// chosen too early a base.
void outsideProfile(Ctx &cx, const Pos &p, const std::string &name, const std::string &standard,
                    const std::string &header)
{
    Finding e;
    e.error = true;
    e.file = note(cx, p.file).name;
    e.line = p.line;
    e.column = p.column;
    e.params = {textParam(name), textParam(standard), textParam(header), textParam(cx.settings->profileName)};
    std::string base = baseStandard(*cx.api.standards, name);
    std::string by = profileWithdrew(*cx.api.standards, *cx.settings->profile, name);
    if (!by.empty()) {
        e.entry = QVE_TCHK_API_WITHDRAWN;
        e.params.insert(e.params.begin() + 1, textParam(by));
    } else if (base.empty()) {
        e.entry = cx.settings->xpg4 ? QVE_TCHK_API_NOT_XPG4 : QVE_TCHK_API_OUTSIDE;
    } else {
        e.entry = cx.settings->xpg4 ? QVE_TCHK_API_OPTION_NOT_XPG4 : QVE_TCHK_API_OPTION_OUTSIDE;
        e.params.push_back(textParam(base));
    }
    addFinding(*cx.settings->findings, e);
}

bool profileLacks(Ctx &cx, const Pos &p, const std::string &name)
{
    // Names with two leading underscores belong to the implementation: they
    // reach the program through a system macro inside one of its own
    // (errno inside a macro of the program), never as its own choice.
    return cx.settings->profile != nullptr && name.compare(0, 2, "__") != 0 && !onDirective(cx, p) &&
           !profileHas(*cx.api.standards, *cx.settings->profile, name);
}

// A use of name, which the lists give header, on a platform that lacks it
// there and in every other header the program includes: the platform may
// declare it elsewhere (SEEK_SET in <stdio.h>, not <fcntl.h>), as the
// report's matrix allows too.
void platformCheck(Ctx &cx, const Pos &p, const std::string &name, const std::string &header)
{
    const PlatformList *platform = cx.settings->platform;
    if (platform == nullptr || name.compare(0, 2, "__") == 0 || onDirective(cx, p) ||
        platformHas(*platform, header, name) != PLATFORM_LACKS)
        return;
    for (const std::string &h : cx.api.included)
        if (platformHas(*platform, h, name) == PLATFORM_HAS)
            return;
    Finding e;
    e.error = true;
    e.file = note(cx, p.file).name;
    e.line = p.line;
    e.column = p.column;
    e.entry = QVE_TCHK_API_NOT_ON_PLATFORM;
    e.params = {textParam(name), textParam(platform->name), textParam(platform->release), textParam(header)};
    addFinding(*cx.settings->findings, e);
}

// An API reference, when the declaration lies in a system header. Answers
// whether it was one.
bool apiUse(Ctx &cx, CXCursor ref, const Pos &p, bool function)
{
    CXCursor first = clang_getCursorKind(ref) == CXCursor_MacroDefinition ? ref : clang_getCanonicalCursor(ref);
    CXFile f = fileOf(first);
    if (!systemFile(cx, f))
        return false;
    // What a system macro's body names is the macro's own business: the
    // macro's reference names the interface the program used.
    if (p.inSystemMacro)
        return true;
    // A test of a system's macro in #if or #ifdef is no use of it: the
    // program builds whether the macro is there or not.
    if (onDirective(cx, p))
        return true;
    std::string name = cxText(clang_getCursorSpelling(ref));
    std::string standard, header;
    apiParts(cx.api, name, f, standard, header);
    line(cx, function ? "ct" : "at", p, dottedName(standard, header, name),
         useNote(cx.conds, p.file, p.line, name, cx.macros));
    if (profileLacks(cx, p, name))
        outsideProfile(cx, p, name, standard, header);
    platformCheck(cx, p, name, header);
    return true;
}

// A call of a function that no header declared, whose name a standard's
// list has: the program did not include its header, or the platform's
// headers hide it under the program's feature macros. It is classified as
// the lists say, and within the profile the user learns how to ask for it.
bool undeclaredApi(Ctx &cx, const Pos &p, const std::string &name, const char *key = "ct")
{
    const StandardSet &set = *cx.api.standards;
    if (set.names.count(name) == 0)
        return false;
    std::string standard, header;
    attributeParts(set, name, "", cx.api.included, standard, header);
    line(cx, key, p, dottedName(standard, header, name), useNote(cx.conds, p.file, p.line, name, cx.macros));
    platformCheck(cx, p, name, header);
    if (profileLacks(cx, p, name)) {
        outsideProfile(cx, p, name, standard, header);
    } else if (cx.undeclaredNoted.insert(name).second) {
        Finding e;
        e.file = note(cx, p.file).name;
        e.line = p.line;
        e.column = p.column;
        e.params = {textParam(name), textParam(header), textParam(standard)};
        if (cx.api.included.count(header) != 0) {
            e.entry = QVE_TCHK_API_UNDECLARED;
            e.params.push_back(textParam(featureMacro(standard)));
        } else {
            e.entry = QVE_TCHK_API_NOT_INCLUDED;
        }
        addFinding(*cx.settings->findings, e);
    }
    return true;
}

// Whether a structure or union of the system headers has a member of that
// name: an undeclared identifier is never a use of one, however a list
// spells it (fd of struct pollfd).
bool systemMember(Ctx &cx, const std::string &name)
{
    if (!cx.membersKnown) {
        cx.membersKnown = true;
        clang_visitChildren(
            clang_getTranslationUnitCursor(cx.tu),
            [](CXCursor c, CXCursor, CXClientData data) {
                Ctx &cx = *static_cast<Ctx *>(data);
                CXCursorKind k = clang_getCursorKind(c);
                if (k == CXCursor_FieldDecl) {
                    cx.systemMembers.insert(cxText(clang_getCursorSpelling(c)));
                    return CXChildVisit_Continue;
                }
                if (k != CXCursor_StructDecl && k != CXCursor_UnionDecl)
                    return CXChildVisit_Continue;
                return systemFile(cx, fileOf(c)) ? CXChildVisit_Recurse : CXChildVisit_Continue;
            },
            &cx);
    }
    return cx.systemMembers.count(name) != 0;
}

// Names the front end found undeclared, as it words them: those a list has
// are classified like the calls of undeclared functions. The front end
// keeps no cursor for them, so their lines come after the others.
void undeclaredNames(Ctx &cx)
{
    static const char *const forms[] = {"use of undeclared identifier '", "unknown type name '"};
    unsigned n = clang_getNumDiagnostics(cx.tu);
    for (unsigned i = 0; i < n; ++i) {
        CXDiagnostic d = clang_getDiagnostic(cx.tu, i);
        std::string text = cxText(clang_getDiagnosticSpelling(d));
        CXSourceLocation loc = clang_getDiagnosticLocation(d);
        clang_disposeDiagnostic(d);
        for (const char *form : forms) {
            size_t len = std::strlen(form);
            size_t end = text.find('\'', len);
            if (text.compare(0, len, form) != 0 || end == std::string::npos)
                continue;
            std::string name = text.substr(len, end - len);
            Pos p;
            if (posOf(cx, loc, name, p) && !p.inSystemMacro && !systemMember(cx, name))
                undeclaredApi(cx, p, name, "at");
        }
    }
}

// An error at the #include line of cursor c in file from.
void inclusionError(Ctx &cx, CXCursor c, CXFile from, int entry, std::vector<FindingParam> params)
{
    unsigned line, column;
    clang_getFileLocation(clang_getCursorLocation(c), nullptr, &line, &column, nullptr);
    Finding e;
    e.error = true;
    e.file = note(cx, from).name;
    e.line = line;
    e.column = column;
    e.entry = entry;
    e.params = std::move(params);
    addFinding(*cx.settings->findings, e);
}

// A "hi" line for an inclusion of a system header by one of the program's
// files, with the condition of its branch: the report tells from it which
// platforms lack a header the program includes, used or not.
void systemInclusion(Ctx &cx, CXCursor c, CXFile from)
{
    CXFile included = clang_getIncludedFile(c);
    std::string header = cxText(clang_getCursorSpelling(c));
    if (included == nullptr || !systemFile(cx, included) || header.empty() ||
        header.find_first_of(" \t>") != std::string::npos)
        return;
    unsigned line;
    clang_getFileLocation(clang_getCursorLocation(c), nullptr, &line, nullptr, nullptr);
    if (!cx.inclusionsWritten.emplace(from, line, header).second)
        return;
    std::string field = "<" + header + ">", cond = inclusionCondition(cx.conds, from, line);
    if (!cond.empty())
        field += "if:" + cond;
    symShortLine(*cx.sym, "hi", note(cx, from).name, line, field);
}

// An inclusion of a system header by one of the program's files, under a
// profile that has no such header.
void inclusionCheck(Ctx &cx, CXCursor c, CXFile from)
{
    CXFile included = clang_getIncludedFile(c);
    std::string header = cxText(clang_getCursorSpelling(c));
    const StandardSet &set = *cx.api.standards;
    const PlatformList *platform = cx.settings->platform;
    if (platform != nullptr && included != nullptr && systemFile(cx, included) &&
        platformHasHeader(*platform, header) == PLATFORM_LACKS)
        inclusionError(cx, c, from, QVE_TCHK_HEADER_NOT_ON_PLATFORM,
                       {textParam(header), textParam(platform->name), textParam(platform->release)});
    if (cx.settings->profile == nullptr || included == nullptr || !systemFile(cx, included))
        return;
    auto it = set.headers.find(header);
    std::string standard = it != set.headers.end() ? set.standards[static_cast<size_t>(it->second[0])].name : "platform";
    if (profileHasHeader(set, *cx.settings->profile, header)) {
        std::string by = profileWithdrewHeader(set, *cx.settings->profile, header);
        if (!by.empty())
            inclusionError(cx, c, from, QVE_TCHK_HEADER_WITHDRAWN,
                           {textParam(header), textParam(by), textParam(standard),
                            textParam(cx.settings->profileName)});
        return;
    }
    inclusionError(cx, c, from, cx.settings->xpg4 ? QVE_TCHK_HEADER_NOT_XPG4 : QVE_TCHK_HEADER_OUTSIDE,
                   {textParam(header), textParam(standard), textParam(cx.settings->profileName)});
}

// A use of a static whose declaration got no line (it lies in a header we
// do not index) is left out: the database takes such a use only after a
// line that names it.
void staticUse(Ctx &cx, const char *key, const Pos &p, const std::string &name)
{
    if (cx.named.count(name) != 0)
        line(cx, key, p, name);
}

// Whether function declaration c carries __attribute__((gnu_inline)), which
// the front end's interface does not name: its printed form does.
bool gnuInlineAttribute(CXCursor c)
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
bool compilerBuiltin(const std::string &name)
{
    for (const char *prefix : {"__builtin_", "__sync_", "__atomic_", "__c11_atomic_"})
        if (name.compare(0, std::strlen(prefix), prefix) == 0)
            return true;
    return false;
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

// A function or variable the program declares or defines itself (extern
// char **environ;, its own strlcpy) is the program's, though a system
// header declares it too: the program does not rely on that header for it.
// A declaration is met before its uses; a definition may come after them.
bool programOwn(Ctx &cx, CXCursor ref)
{
    if (cx.own.count(identity(ref)) != 0)
        return true;
    CXCursor def = clang_getCursorDefinition(ref);
    return !clang_Cursor_isNull(def) && !systemFile(cx, fileOf(def));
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

// What a definition's body names, its parameters left out.
const MacroBody &macroBody(Ctx &cx, CXCursor def)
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
void macroAt(Ctx &cx, CXCursor def, const std::string &name, const Pos &p, int depth)
{
    if (depth > 32)
        return;
    if (apiUse(cx, def, p, false)) {
        cx.systemMacroAt.emplace(p.file, p.line, p.column);
        return;
    }
    line(cx, "cm", p, name);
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

// First pass, over the preprocessing record: inclusions, macro definitions
// and macro uses, and where system macros were expanded.
CXChildVisitResult visitPreprocessing(CXCursor c, CXCursor, CXClientData data)
{
    Ctx &cx = *static_cast<Ctx *>(data);
    CXCursorKind k = clang_getCursorKind(c);
    if (k != CXCursor_InclusionDirective && k != CXCursor_MacroDefinition && k != CXCursor_MacroExpansion)
        return CXChildVisit_Continue;
    CXFile f = fileOf(c);
    if (k == CXCursor_MacroDefinition && f != nullptr)
        cx.macros[cxText(clang_getCursorSpelling(c))] = c;
    if (f == nullptr || systemFile(cx, f))
        return CXChildVisit_Continue;
    if (k == CXCursor_InclusionDirective) {
        noteInclusion(cx.api, clang_getIncludedFile(c), cxText(clang_getCursorSpelling(c)));
        systemInclusion(cx, c, f);
        inclusionCheck(cx, c, f);
        return CXChildVisit_Continue;
    }
    if (!indexed(cx, f))
        return CXChildVisit_Continue;
    std::string name = cxText(clang_getCursorSpelling(c));
    Pos p;
    if (!posOf(cx, clang_getCursorLocation(c), name, p))
        return CXChildVisit_Continue;
    if (k == CXCursor_MacroDefinition) {
        line(cx, clang_Cursor_isMacroFunctionLike(c) ? "dpm" : "dm", p, name);
    } else {
        macroUse(cx, c);
    }
    return CXChildVisit_Continue;
}

// Second pass, over the declarations of our files and everything in them.
CXChildVisitResult visit(CXCursor c, CXCursor parent, CXClientData data)
{
    Ctx &cx = *static_cast<Ctx *>(data);
    CXCursorKind k = clang_getCursorKind(c);
    if ((k == CXCursor_FunctionDecl || k == CXCursor_VarDecl) && !systemFile(cx, fileOf(c)) &&
        writtenDeclaration(cx, c))
        cx.own.insert(identity(c));
    if (clang_getCursorKind(parent) == CXCursor_TranslationUnit) {
        // Top level: system headers are interfaces, not the program.
        if (k == CXCursor_InclusionDirective || k == CXCursor_MacroDefinition || k == CXCursor_MacroExpansion)
            return CXChildVisit_Continue;
        if (k == CXCursor_FunctionDecl && !systemFile(cx, fileOf(c)))
            noteInline(cx, c);
        cx.inside = nullptr;
        if ((k == CXCursor_FunctionDecl || k == CXCursor_VarDecl) && internal(c)) {
            // Emitted whether named or not.
            std::string attrs = printedAttributes(c);
            if (!attributeNamed(attrs, "used", false) && !attributeNamed(attrs, "constructor", false) &&
                !attributeNamed(attrs, "destructor", false))
                cx.inside = identity(c);
        }
        if (!indexed(cx, fileOf(c)))
            return CXChildVisit_Continue;
    }
    switch (k) {
    case CXCursor_FunctionDecl:
        functionDecl(cx, c);
        break;
    case CXCursor_VarDecl:
        varDecl(cx, c);
        break;
    case CXCursor_ParmDecl:
        // Parameters of a definition are its locals; those of prototypes are not.
        if (clang_getCursorKind(parent) == CXCursor_FunctionDecl && clang_isCursorDefinition(parent)) {
            std::string name = cxText(clang_getCursorSpelling(c));
            Pos p;
            if (!name.empty() && posOf(cx, clang_getCursorLocation(c), name, p))
                localDecl(cx, c, p, name);
        }
        break;
    case CXCursor_TypedefDecl: {
        std::string name = cxText(clang_getCursorSpelling(c));
        Pos p;
        if (posOf(cx, clang_getCursorLocation(c), name, p))
            line(cx, "t", p, name, cxText(clang_getTypeSpelling(clang_getTypedefDeclUnderlyingType(c))));
        break;
    }
    case CXCursor_StructDecl:
        tagDecl(cx, c, "ts");
        break;
    case CXCursor_UnionDecl:
        tagDecl(cx, c, "tu");
        break;
    case CXCursor_DeclRefExpr:
        declRef(cx, c);
        return CXChildVisit_Continue;
    case CXCursor_TypeRef:
        typeRef(cx, c);
        return CXChildVisit_Continue;
    case CXCursor_MemberRefExpr:
    case CXCursor_MemberRef:
        // st.st_mode: the members of a system header's structures are its
        // interface as much as the structure is.
        memberRef(cx, c);
        break;
    default:
        break;
    }
    return CXChildVisit_Recurse;
}

} // namespace

void indexUnit(CXTranslationUnit tu, const IndexSettings &settings, const StandardSet &standards,
               SymWriter &sym, LinkFile &link)
{
    Ctx cx;
    cx.tu = tu;
    cx.settings = &settings;
    cx.sym = &sym;
    cx.link = &link;
    CXCursor unit = clang_getTranslationUnitCursor(tu);
    cx.mainFile = clang_getFile(tu, cxText(clang_getTranslationUnitSpelling(tu)).c_str());
    apiInit(cx.api, tu, standards, [&cx](CXFile f) { return systemFile(cx, f); });
    conditionsInit(cx.conds, tu, [&cx](CXFile f) { return systemFile(cx, f); });
    clang_visitChildren(unit, visitPreprocessing, &cx);
    clang_visitChildren(unit, visit, &cx);
    inlineDefinitions(cx);
    unemittedReferences(cx);
    undeclaredNames(cx);
}
