// API references: uses of what the system headers declare, and the errors
// of a profile or platform that lacks them; calls and names no header
// declared; inclusions of system headers ("hi" lines), and of those
// outside the profile or platform.
#include "index_context.h"
#include "tchk_entries.h"

#include <cstring>

namespace indexer {

// A use of name outside the profile. A name that X/Open defined before the
// POSIX base did gets the base edition named too: the user may only have
// chosen too early a base.
static void outsideProfile(Ctx &cx, const Pos &p, const std::string &name, const std::string &standard,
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

static bool profileLacks(Ctx &cx, const Pos &p, const std::string &name)
{
    // Names with two leading underscores belong to the implementation: they
    // reach the program through a system macro inside one of its own
    // (errno inside a macro of the program), never as its own choice.
    return cx.settings->profile != nullptr && name.compare(0, 2, "__") != 0 && !onDirective(cx, p) &&
           !profileHas(*cx.api.standards, *cx.settings->profile, name);
}

// Whether the platform shows name through no header the program includes.
static bool platformLacks(Ctx &cx, const std::string &name)
{
    for (const std::string &h : cx.api.included)
        if (platformHas(*cx.settings->platform, h, name) == PLATFORM_HAS)
            return false;
    return true;
}

// A use of name, which the lists give header, on a platform that lacks it
// there and in every other header the program includes: the platform may
// declare it elsewhere (SEEK_SET in <stdio.h>, not <fcntl.h>), as the
// report's matrix allows too.
static void platformCheck(Ctx &cx, const Pos &p, const std::string &name, const std::string &header)
{
    const PlatformList *platform = cx.settings->platform;
    if (platform == nullptr || name.compare(0, 2, "__") == 0 || onDirective(cx, p))
        return;
    bool lacks = platformHas(*platform, header, name) == PLATFORM_LACKS;
    for (const std::string &h : cx.api.included)
        lacks = lacks && platformHas(*platform, h, name) != PLATFORM_HAS;
    Finding e;
    e.error = true;
    e.file = note(cx, p.file).name;
    e.line = p.line;
    e.column = p.column;
    auto needs = platform->needs.find(name);
    std::string version = neededVersion(*platform, name);
    if (lacks) {
        e.entry = QVE_TCHK_API_NOT_ON_PLATFORM;
        e.params = {textParam(name), textParam(platform->name), textParam(platform->release), textParam(header)};
    } else if (!version.empty()) {
        // Declared in the newest headers, but later than the version asked for.
        e.entry = QVE_TCHK_API_NEEDS_VERSION;
        e.params = {textParam(name), textParam(platform->title.empty() ? platform->name : platform->title),
                    textParam(version), textParam(platform->versionNoun), textParam(platform->version)};
    } else if (needs != platform->needs.end() && cx.defined.count(needs->second) == 0) {
        // There only with an emulation the program did not ask for.
        e.error = false;
        e.entry = QVE_TCHK_API_NEEDS_MACRO;
        e.params = {textParam(name), textParam(platform->name), textParam(needs->second)};
    } else {
        return;
    }
    // As the report's matrix counts it: not in a branch that the platform
    // does not compile, that tests the name, or after the program's own
    // definition of it there.
    if (!useCountsOn(cx.conds, p.file, p.line, name, platform->name, cx.macros, spelledIn(cx, p, name),
                     [&](const std::string &m) { return platformLacks(cx, m); }))
        return;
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
    // A structure a system header only names (glibc's <stdio.h> says
    // "struct obstack;") and the program defines is the program's own.
    CXCursor def = clang_getCursorDefinition(ref);
    if (!clang_Cursor_isNull(def) && !systemFile(cx, fileOf(def)))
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
         useNote(cx.conds, p.file, p.line, name, cx.macros, spelledIn(cx, p, name)));
    if (profileLacks(cx, p, name))
        outsideProfile(cx, p, name, standard, header);
    platformCheck(cx, p, name, header);
    return true;
}

// A call of a function that no header declared, whose name a standard's
// list has: the program did not include its header, or the platform's
// headers hide it under the program's feature macros. It is classified as
// the lists say, and within the profile the user learns how to ask for it.
bool undeclaredApi(Ctx &cx, const Pos &p, const std::string &name, const char *key)
{
    const StandardSet &set = *cx.api.standards;
    if (set.names.count(name) == 0)
        return false;
    std::string standard, header;
    attributeParts(set, name, "", cx.api.included, standard, header);
    line(cx, key, p, dottedName(standard, header, name), useNote(cx.conds, p.file, p.line, name, cx.macros, spelledIn(cx, p, name)));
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
static bool systemMember(Ctx &cx, const std::string &name)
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
static void inclusionError(Ctx &cx, CXCursor c, CXFile from, int entry, std::vector<FindingParam> params)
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
    std::string field = "<" + header + ">", cond = inclusionCondition(cx.conds, from, line, cx.macros);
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
    unsigned at = 0;
    clang_getFileLocation(clang_getCursorLocation(c), nullptr, &at, nullptr, nullptr);
    if (platform != nullptr && included != nullptr && systemFile(cx, included) &&
        platformHasHeader(*platform, header) == PLATFORM_LACKS &&
        inclusionCountsOn(cx.conds, from, at, header, platform->name, cx.macros,
                          [&](const std::string &m) { return platformLacks(cx, m); }))
        inclusionError(cx, c, from, QVE_TCHK_HEADER_NOT_ON_PLATFORM,
                       {textParam(header), textParam(platform->name), textParam(platform->release)});
    if (platform != nullptr && included != nullptr && systemFile(cx, included)) {
        // WASI's emulated headers stop a unit that did not define the macro first.
        auto needs = platform->headerNeeds.find(header);
        if (needs != platform->headerNeeds.end() && cx.defined.count(needs->second) == 0)
            inclusionError(cx, c, from, QVE_TCHK_HEADER_NEEDS_MACRO,
                           {textParam(header), textParam(platform->name), textParam(needs->second)});
    }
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

} // namespace indexer
