#include "collect.h"

#include <clang-c/Index.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace {

bool identifier(const std::string &name)
{
    if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_'))
        return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            return false;
    return true;
}

} // namespace

bool publicName(const std::string &name)
{
    if (!identifier(name))
        return false;
    if (name[0] != '_')
        return true;
    if (name.size() < 2 || name[1] == '_')
        return false;
    // Of the names with one underscore and a small letter, the standards
    // define only these; the rest are the libcs' own.
    static const char *const standardLower[] = {"_exit", "_longjmp", "_setjmp", "_tolower", "_toupper"};
    if (std::islower(static_cast<unsigned char>(name[1]))) {
        for (const char *s : standardLower)
            if (name == s)
                return true;
        return false;
    }
    // The macros that select a name space are the program's, not the header's.
    static const char *const featureMacros[] = {"_POSIX_SOURCE", "_POSIX_C_SOURCE", "_XOPEN_SOURCE",
                                                "_XOPEN_SOURCE_EXTENDED"};
    for (const char *f : featureMacros)
        if (name == f)
            return false;
    static const char *const standardPrefixes[] = {"_POSIX", "_XOPEN_", "_XBS5_", "_SC_", "_PC_", "_CS_"};
    for (const char *p : standardPrefixes)
        if (name.rfind(p, 0) == 0)
            return true;
    static const char *const standardNames[] = {"_IOFBF", "_IOLBF", "_IONBF", "_Exit", "_Complex_I", "_Imaginary_I"};
    for (const char *s : standardNames)
        if (name == s)
            return true;
    return false;
}

bool platformReserved(const std::string &name, ReservedKind kind, bool machinery)
{
    if (!identifier(name) || publicName(name))
        return false;
    if (kind == ReservedKind::Entry)
        return true;
    if (kind == ReservedKind::Member)
        return false;
    // Two underscores spell the headers' own helpers; one and a letter the
    // extensions they offer (_PATH_BSHELL, _IOR, the UCRT's _O_BINARY).
    return name[1] != '_' && !machinery;
}

namespace {

// The names the preprocessing directives of the file at path test or
// undefine (#if, #ifdef, #ifndef, #elif, #undef): the headers' own switches
// and include guards.
void testedNames(const std::string &path, std::set<std::string> &into)
{
    std::ifstream in(path, std::ios::binary);
    std::string line, logical;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\\') {
            logical += line.substr(0, line.size() - 1) + " ";
            continue;
        }
        logical += line;
        size_t at = logical.find_first_not_of(" \t");
        if (at != std::string::npos && logical[at] == '#') {
            // Comments may name anything: what they say is no test.
            for (size_t c; (c = logical.find("/*", at)) != std::string::npos;) {
                size_t end = logical.find("*/", c + 2);
                logical.erase(c, end == std::string::npos ? std::string::npos : end + 2 - c);
            }
            logical = logical.substr(0, logical.find("//"));
            std::vector<std::string> words;
            std::string word;
            for (size_t i = at + 1; i <= logical.size(); ++i) {
                char ch = i < logical.size() ? logical[i] : ' ';
                if (std::isalnum(static_cast<unsigned char>(ch)) || ch == '_') {
                    word += ch;
                } else if (!word.empty()) {
                    words.push_back(word);
                    word.clear();
                }
            }
            static const std::set<std::string> testing = {"if",      "ifdef",   "ifndef", "elif",
                                                          "elifdef", "elifndef", "undef"};
            if (!words.empty() && testing.count(words[0]) != 0)
                for (size_t i = 1; i < words.size(); ++i)
                    if (words[i] != "defined" && identifier(words[i]))
                        into.insert(words[i]);
        }
        logical.clear();
    }
}

struct Visit {
    CollectJob *job;
    // For a platform list: the reserved macros kept unless the headers test
    // them, and whether each is in the header's own file.
    std::vector<std::pair<std::string, bool>> reservedMacros;
};

bool recordedKind(CXCursorKind k)
{
    switch (k) {
    case CXCursor_FunctionDecl:
    case CXCursor_VarDecl:
    case CXCursor_TypedefDecl:
    case CXCursor_StructDecl:
    case CXCursor_UnionDecl:
    case CXCursor_EnumDecl:
    case CXCursor_FieldDecl:
    case CXCursor_EnumConstantDecl:
    case CXCursor_MacroDefinition:
        return true;
    default:
        return false;
    }
}

std::string spelling(CXCursor c)
{
    CXString s = clang_getCursorSpelling(c);
    std::string name = clang_getCString(s);
    clang_disposeString(s);
    return name;
}

std::string versionText(CXVersion v)
{
    std::string t = std::to_string(v.Major) + "." + std::to_string(std::max(0, v.Minor));
    return v.Subminor > 0 ? t + "." + std::to_string(v.Subminor) : t;
}

// What the declaration's attributes say: whether it is unavailable on the
// job's platform, the version that introduced it there, and the macro its
// deprecation message asks for.
bool readAvailability(CXCursor c, CollectJob &job, const std::string &name)
{
    int alwaysDeprecated = 0, alwaysUnavailable = 0;
    CXString deprecated, unavailable;
    CXPlatformAvailability avail[8];
    int n = clang_getCursorPlatformAvailability(c, &alwaysDeprecated, &deprecated, &alwaysUnavailable, &unavailable,
                                                avail, 8);
    std::string message = clang_getCString(deprecated);
    clang_disposeString(deprecated);
    clang_disposeString(unavailable);
    // Only a platform of availability attributes (macOS) marks what it
    // lacks so; elsewhere the attribute is the headers' own matter.
    bool usable = job.availability.empty() || alwaysUnavailable == 0;
    for (int i = 0; i < std::min(n, 8); ++i) {
        if (job.availability == clang_getCString(avail[i].Platform)) {
            if (avail[i].Unavailable != 0)
                usable = false;
            else if (avail[i].Introduced.Major > 0)
                job.since[name] = versionText(avail[i].Introduced);
        }
        clang_disposeCXPlatformAvailability(&avail[i]);
    }
    size_t d = message.find("-D");
    if (alwaysDeprecated != 0 && d != std::string::npos) {
        size_t end = d + 2;
        while (end < message.size() && (std::isalnum(static_cast<unsigned char>(message[end])) || message[end] == '_'))
            ++end;
        if (end > d + 2)
            job.needs[name] = message.substr(d + 2, end - d - 2);
    }
    return usable;
}

CXChildVisitResult visit(CXCursor c, CXCursor, CXClientData data)
{
    Visit &v = *static_cast<Visit *>(data);
    CollectJob *job = v.job;
    CXCursorKind k = clang_getCursorKind(c);
    if (!recordedKind(k))
        return CXChildVisit_Continue;
    CXSourceLocation loc = clang_getCursorLocation(c);
    CXFile file;
    clang_getSpellingLocation(loc, &file, nullptr, nullptr, nullptr);
    if (file == nullptr || clang_Location_isFromMainFile(loc))
        return CXChildVisit_Continue;
    std::string name = spelling(c);
    CXString cxpath = clang_getFileName(file);
    std::string path = clang_getCString(cxpath);
    clang_disposeString(cxpath);
    bool own = isHeaderFile(path, job->header);
    if (job->platform && k != CXCursor_MacroDefinition && !readAvailability(c, *job, name))
        return CXChildVisit_Continue;
    if (publicName(name)) {
        job->names.insert(name);
        if (own)
            job->own.insert(name);
    } else if (job->platform && identifier(name)) {
        bool entry = (k == CXCursor_FunctionDecl || k == CXCursor_VarDecl) &&
                     clang_getCursorLinkage(c) == CXLinkage_External;
        ReservedKind kind = entry                          ? ReservedKind::Entry
                            : k == CXCursor_MacroDefinition ? ReservedKind::Macro
                            : k == CXCursor_FieldDecl       ? ReservedKind::Member
                                                            : ReservedKind::Other;
        if (kind == ReservedKind::Macro) {
            // Whether the headers test it is known once all they read is.
            v.reservedMacros.emplace_back(name, own);
        } else if (platformReserved(name, kind, false)) {
            job->names.insert(name);
            if (own)
                job->own.insert(name);
        }
    }
    // Members and enumerators, also of nested and unnamed records.
    if (k == CXCursor_StructDecl || k == CXCursor_UnionDecl || k == CXCursor_EnumDecl)
        return CXChildVisit_Recurse;
    return CXChildVisit_Continue;
}

CXTranslationUnit parseText(CXIndex index, const LibcSetup &libc, const std::vector<std::string> &extra,
                            const std::string &text)
{
    std::vector<std::string> args = {"-x", "c"};
    args.insert(args.end(), libc.options.begin(), libc.options.end());
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<const char *> argv;
    for (const std::string &a : args)
        argv.push_back(a.c_str());
    const char *main = "stdlists_probe.c";
    CXUnsavedFile unsaved = {main, text.data(), static_cast<unsigned long>(text.size())};
    CXTranslationUnit tu = nullptr;
    clang_parseTranslationUnit2(index, main, argv.data(), static_cast<int>(argv.size()), &unsaved, 1,
                                CXTranslationUnit_DetailedPreprocessingRecord | CXTranslationUnit_KeepGoing |
                                    CXTranslationUnit_SkipFunctionBodies,
                                &tu);
    return tu;
}

} // namespace

void collect(CollectJob &job)
{
    CXIndex index = clang_createIndex(0, 0);
    CXTranslationUnit tu = parseText(index, *job.libc, job.standard->options, "#include <" + job.header + ">\n");
    if (tu == nullptr) {
        job.missing = true;
    } else {
        for (unsigned i = 0, n = clang_getNumDiagnostics(tu); i < n; ++i) {
            CXDiagnostic d = clang_getDiagnostic(tu, i);
            // Going on past fatal errors, the front end words a header it
            // cannot find as an error.
            CXString text = clang_getDiagnosticSpelling(d);
            bool notFound = std::strstr(clang_getCString(text), "file not found") != nullptr;
            clang_disposeString(text);
            if (clang_getDiagnosticSeverity(d) >= CXDiagnostic_Error)
                job.failed = true;
            if (clang_getDiagnosticSeverity(d) == CXDiagnostic_Fatal ||
                (notFound && clang_Location_isFromMainFile(clang_getDiagnosticLocation(d))))
                job.missing = true;
            clang_disposeDiagnostic(d);
        }
        Visit v{&job, {}};
        if (!job.missing) {
            clang_visitChildren(clang_getTranslationUnitCursor(tu), visit, &v);
            clang_getInclusions(
                tu,
                [](CXFile f, CXSourceLocation *, unsigned, CXClientData data) {
                    CXString name = clang_getFileName(f);
                    static_cast<std::set<std::string> *>(data)->insert(clang_getCString(name));
                    clang_disposeString(name);
                },
                &job.files);
            std::set<std::string> tested;
            if (!v.reservedMacros.empty())
                for (const std::string &f : job.files)
                    testedNames(f, tested);
            for (const auto &[name, own] : v.reservedMacros)
                if (platformReserved(name, ReservedKind::Macro, tested.count(name) != 0)) {
                    job.names.insert(name);
                    if (own)
                        job.own.insert(name);
                }
        }
        clang_disposeTranslationUnit(tu);
    }
    clang_disposeIndex(index);
}

bool isHeaderFile(const std::string &path, const std::string &header)
{
    // The libcs' and the compiler's include directories all end so.
    for (const char *root : {"/include/", "/x86_64-linux-gnu/", "/x86_64-linux-musl/", "/wasm32-wasi/",
                             "/any-macos-any/", "/any-macos.13-any/", "/x86_64-macos.13-none/"}) {
        std::string tail = root + header;
        if (path.size() >= tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0)
            return true;
    }
    return false;
}

void collectAll(std::vector<CollectJob> &jobs)
{
    std::atomic<size_t> next{0};
    unsigned n = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> workers;
    for (unsigned i = 0; i < n; ++i)
        workers.emplace_back([&] {
            for (size_t j; (j = next++) < jobs.size();)
                collect(jobs[j]);
        });
    for (std::thread &t : workers)
        t.join();
}

std::string macroVersion(const LibcSetup &libc, const std::string &header, const std::string &majorMacro,
                         const std::string &minorMacro)
{
    CXIndex index = clang_createIndex(0, 0);
    CXTranslationUnit tu = parseText(index, libc, {}, "#include <" + header + ">\n");
    std::string major, minor;
    if (tu != nullptr) {
        struct Found {
            CXTranslationUnit tu;
            const std::string *majorMacro, *minorMacro;
            std::string *major, *minor;
        } found{tu, &majorMacro, &minorMacro, &major, &minor};
        clang_visitChildren(
            clang_getTranslationUnitCursor(tu),
            [](CXCursor c, CXCursor, CXClientData data) {
                if (clang_getCursorKind(c) != CXCursor_MacroDefinition)
                    return CXChildVisit_Continue;
                auto *f = static_cast<Found *>(data);
                CXString s = clang_getCursorSpelling(c);
                std::string name = clang_getCString(s);
                clang_disposeString(s);
                std::string *into = name == *f->majorMacro ? f->major : name == *f->minorMacro ? f->minor : nullptr;
                if (into == nullptr)
                    return CXChildVisit_Continue;
                CXToken *tokens = nullptr;
                unsigned n = 0;
                clang_tokenize(f->tu, clang_getCursorExtent(c), &tokens, &n);
                if (n >= 2) {
                    CXString t = clang_getTokenSpelling(f->tu, tokens[1]);
                    *into = clang_getCString(t);
                    clang_disposeString(t);
                }
                clang_disposeTokens(f->tu, tokens, n);
                return CXChildVisit_Continue;
            },
            &found);
        clang_disposeTranslationUnit(tu);
    }
    clang_disposeIndex(index);
    return major.empty() || minor.empty() ? "" : major + "." + minor;
}

std::string glibcVersion(const LibcSetup &libc)
{
    return macroVersion(libc, "features.h", "__GLIBC__", "__GLIBC_MINOR__");
}

std::string packageVersion(const std::string &package)
{
    std::string command = "dpkg-query -W -f='${Version}' " + package + " 2>/dev/null";
    FILE *p = popen(command.c_str(), "r");
    if (p == nullptr)
        return "";
    char buf[128] = "";
    size_t n = fread(buf, 1, sizeof buf - 1, p);
    pclose(p);
    std::string v(buf, n);
    size_t dash = v.find('-');
    return dash == std::string::npos ? v : v.substr(0, dash);
}
