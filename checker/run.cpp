// The per-file run and the link run of the checker: options, environment,
// front end, checks, the files it writes and the report (run.h).
#include "run.h"

#include "astchecks.h"
#include "diagnostics.h"
#include "envfiles.h"
#include "frontend.h"
#include "datamodels.h"
#include "indexer.h"
#include "linkcheck.h"
#include "linkfile.h"
#include "rawstream.h"
#include "options.h"
#include "standards.h"
#include "symwriter.h"
#include "tchk_entries.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <tuple>

static int toolError(const std::string &problem)
{
    const int status = 2;
    std::fprintf(stderr, "tchk: %s\n", problem.c_str());
    std::fflush(stderr);
    return status;
}

static std::string currentDirectory()
{
    std::vector<char> buf(4096);
    while (getcwd(buf.data(), buf.size()) == nullptr) {
        if (buf.size() > (1u << 20))
            return "";
        buf.resize(buf.size() * 2);
    }
    return buf.data();
}

// With -im, the link file beside the input, or the -o file.
static std::string writeLink(const TchkOptions &opts, const LinkFile &link, std::vector<std::string> &written)
{
    if (!opts.interModule)
        return "";
    std::string k = opts.output.empty() ? linkName(opts.input) : opts.output;
    written.push_back(k);
    return writeLinkFile(k, link);
}

// Whether the front end got through the file: after a fatal error it stops,
// and a syntax error makes the parser skip ahead (to the next ';' at file
// scope, past whole function definitions), so the unit may lack
// definitions the file has. Such a file's link entries are marked
// incomplete, at the first such error. Errors of meaning leave the
// declarations in place.
static void markStop(const FrontEnd &fe, const std::string &cwd, LinkFile &link)
{
    unsigned n = clang_getNumDiagnostics(fe.tu);
    for (unsigned i = 0; i < n && !link.incomplete; ++i) {
        CXDiagnostic d = clang_getDiagnostic(fe.tu, i);
        CXDiagnosticSeverity sev = clang_getDiagnosticSeverity(d);
        bool stop = sev == CXDiagnostic_Fatal ||
                    (sev == CXDiagnostic_Error && cxText(clang_getDiagnosticCategoryText(d)) == "Parse Issue");
        if (stop) {
            CXFile file = nullptr;
            clang_getFileLocation(clang_getDiagnosticLocation(d), &file, &link.stopLine, &link.stopColumn, nullptr);
            link.incomplete = true;
            link.stopFile = file != nullptr ? shownName(cxText(clang_getFileName(file)), cwd) : "";
            if (link.stopFile.empty() || link.stopFile == fe.startupFile)
                link.stopFile = shownName(link.source, cwd);
        }
        clang_disposeDiagnostic(d);
    }
}

// A declaration the front end found invalid has a type made up in its
// recovery (int for a type name it did not know): its link entries keep
// their place but lose the type, so that it conflicts with no other.
static void dropInvalidTypes(const FrontEnd &fe, LinkFile &link)
{
    if (fe.errors == 0)
        return;
    std::set<std::tuple<std::string, unsigned, unsigned>> invalid;
    clang_visitChildren(
        clang_getTranslationUnitCursor(fe.tu),
        [](CXCursor c, CXCursor, CXClientData data) {
            CXCursorKind k = clang_getCursorKind(c);
            if ((k == CXCursor_FunctionDecl || k == CXCursor_VarDecl) && clang_isInvalidDeclaration(c)) {
                unsigned line = 0, column = 0;
                clang_getExpansionLocation(clang_getCursorLocation(c), nullptr, &line, &column, nullptr);
                static_cast<std::set<std::tuple<std::string, unsigned, unsigned>> *>(data)->emplace(
                    cxText(clang_getCursorSpelling(c)), line, column);
            }
            return CXChildVisit_Continue;
        },
        &invalid);
    for (LinkEntry &e : link.entries)
        if (e.kind != 'r' && invalid.count({e.name, e.line, e.column}))
            e.type.clear();
}

// An absolute form of path, taken from cwd: the real path when it exists.
static std::string absolutePath(const std::string &path, const std::string &cwd)
{
    std::string p = !path.empty() && path[0] == '/' ? path : cwd + "/" + path;
    char *real = realpath(p.c_str(), nullptr);
    if (real != nullptr) {
        p = real;
        std::free(real);
    }
    return p;
}

static bool exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The directories an include name is looked for in, after the including
// file's own: -iquote, -I, -isystem, -idirafter, each kind in the order given.
static std::vector<std::string> includeSearch(const TchkOptions &opts, const std::string &cwd)
{
    std::vector<std::string> dirs;
    for (const char *kind : {"-iquote", "-I", "-isystem", "-idirafter"}) {
        size_t n = std::strlen(kind);
        for (const std::string &w : opts.frontEnd) {
            // -I is a prefix of -iquote and the others only in lower case.
            if (w.compare(0, n, kind) == 0 && w.size() > n)
                dirs.push_back(absolutePath(w.substr(n), cwd));
        }
    }
    return dirs;
}

struct Inclusions {
    std::string cwd;
    std::vector<std::string> dirs;
    std::set<std::string> *absent;
};

// The places an include name was looked for before the header was found
// there, or all of them when it was not found: a header created in one of
// them later would be read instead. Quoted and angled names are not told
// apart, so a place the search passes over may be listed too: at worst a
// file is checked again when a header appears there.
static void notFoundBefore(CXCursor c, Inclusions &in)
{
    std::string name = cxText(clang_getCursorSpelling(c));
    if (name.empty() || name[0] == '/')
        return;
    std::string found;
    CXFile included = clang_getIncludedFile(c);
    if (included != nullptr)
        found = absolutePath(cxText(clang_getFileName(included)), in.cwd);
    CXFile from = nullptr;
    clang_getFileLocation(clang_getCursorLocation(c), &from, nullptr, nullptr, nullptr);
    std::vector<std::string> places;
    if (from != nullptr) {
        std::string self = absolutePath(cxText(clang_getFileName(from)), in.cwd);
        places.push_back(self.substr(0, self.rfind('/')));
    }
    places.insert(places.end(), in.dirs.begin(), in.dirs.end());
    for (const std::string &dir : places) {
        std::string path = dir + "/" + name;
        if (!exists(path))
            in.absent->insert(path);
        else if (!found.empty() && absolutePath(path, in.cwd) == found)
            return;
    }
}

// The files the front end read for the unit, the file itself and the
// driver's startup text aside, each once, as absolute paths, and with them
// the mode and profile files of the environment and the places where a
// header or one of those files was looked for and not found: the report's
// cache checks a file again when one of them changed, or appeared. Written
// beside the symbol file, as NAME.qvd. Answers an empty text, or the problem.
static std::string writeDeps(const FrontEnd &fe, const TchkOptions &opts, const std::vector<std::string> &envDirs,
                             std::vector<std::string> &written)
{
    if (opts.symbolFile.empty())
        return "";
    std::string path = opts.symbolFile;
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".qvs") == 0)
        path.resize(path.size() - 4);
    path += ".qvd";
    struct Seen {
        std::set<std::string> files;
        std::string skip[2];
    } seen;
    char *self = realpath(opts.input.c_str(), nullptr);
    seen.skip[0] = self != nullptr ? self : opts.input;
    std::free(self);
    seen.skip[1] = fe.startupFile;
    clang_getInclusions(
        fe.tu,
        [](CXFile file, CXSourceLocation *, unsigned, CXClientData data) {
            Seen *s = static_cast<Seen *>(data);
            std::string name = cxText(clang_getFileName(file));
            char *real = realpath(name.c_str(), nullptr);
            if (real != nullptr) {
                name = real;
                std::free(real);
            }
            if (name != s->skip[0] && name != s->skip[1] && !name.empty())
                s->files.insert(name);
        },
        &seen);
    std::string cwd = currentDirectory();
    Inclusions in{cwd, includeSearch(opts, cwd), &seen.files};
    clang_visitChildren(
        clang_getTranslationUnitCursor(fe.tu),
        [](CXCursor c, CXCursor, CXClientData data) {
            if (clang_getCursorKind(c) == CXCursor_InclusionDirective)
                notFoundBefore(c, *static_cast<Inclusions *>(data));
            return CXChildVisit_Continue;
        },
        &in);
    std::vector<std::string> envNames;
    for (const std::string &m : opts.modes)
        envNames.push_back("X" + m);
    if (!opts.profile.empty())
        envNames.push_back(opts.profile);
    envNames.push_back("platform-macros");
    for (const std::string &name : envNames)
        for (const std::string &dir : envDirs) {
            std::string file = absolutePath(dir + "/" + name, cwd);
            seen.files.insert(file);
            if (exists(file))
                break;
        }
    FILE *out = std::fopen(path.c_str(), "w");
    if (out == nullptr)
        return "cannot write '" + path + "': " + std::strerror(errno);
    written.push_back(path);
    for (const std::string &f : seen.files)
        std::fprintf(out, "%s\n", f.c_str());
    if (std::fclose(out) != 0)
        return "cannot write '" + path + "': " + std::strerror(errno);
    return "";
}

// The data models to evaluate, at the level of the other portability
// checks, and the program's own choice of a 64-bit off_t or time_t.
static ModelSettings modelSettings(const TchkOptions &opts)
{
    ModelSettings s;
    s.models = opts.dataModels;
    s.level = opts.noExtraPortability ? LEVEL_DONT : LEVEL_WARN;
    for (const std::string &w : opts.frontEnd) {
        s.fileOffset64 = s.fileOffset64 || w == "-D_FILE_OFFSET_BITS=64";
        s.time64 = s.time64 || w == "-D_TIME_BITS=64";
    }
    return s;
}

// Checks one file. Answers an empty text, or the problem.
static std::string checkFile(const TchkOptions &opts, const std::vector<std::string> &envDirs, const ModeInfo &mode,
                             const StandardSet &standards, const ProfileInfo &profile, const PlatformList *platform,
                             const PlatformMacros &platformMacros, std::vector<std::string> &written,
                             Findings &findings)
{
    FrontEnd fe;
    std::string problem = feParse(fe, opts, mode, opts.input);
    if (opts.verbose) {
        std::printf("tchk: front end:");
        for (const std::string &a : fe.args)
            std::printf(" %s", a.c_str());
        std::printf(" %s\n", opts.input.c_str());
    }
    if (problem.empty())
        problem = writeDeps(fe, opts, envDirs, written);
    if (!problem.empty()) {
        feClose(fe);
        return problem;
    }
    SymWriter sym;
    LinkFile link;
    link.source = opts.input;
    std::string cwd = currentDirectory();
    CheckLevels levels = checkLevels(opts, mode);
    frontEndFindings(fe.tu, levels, cwd, fe.startupFile, findings);
    markStop(fe, cwd, link);
    // A file the front end did not get through is said so at the place it
    // stopped, whatever the levels: the report counts such files.
    if (link.incomplete)
        addAt(findings, LEVEL_CHECK, link.stopFile, link.stopLine, link.stopColumn, QVE_TCHK_CHECK_STOPPED,
              {textParam(shownName(link.source, cwd))});
    IndexSettings settings;
    settings.headers = opts.headers;
    settings.cwd = cwd;
    settings.hidden = fe.startupFile;
    std::string dialect = frontEndDialect(opts, mode);
    settings.gnuInline = dialect == "c89" || dialect == "gnu89";
    searchDirectories(opts, settings.programDirs, settings.systemDirs);
    settings.findings = &findings;
    settings.platformMacros = &platformMacros;
    // A fatal error ends the front end early: what it saw is not the
    // program, and the post-scanner's own symbol file serves better. The
    // link step still learns what the file defines as far as it was seen,
    // without the checks' findings on the half-read unit.
    if (fe.fatal && !opts.keepErrors) {
        if (opts.verbose)
            std::printf("tchk: %s: fatal error in the front end, no symbol file\n", opts.input.c_str());
        Findings unused;
        settings.findings = &unused;
        indexUnit(fe.tu, settings, standards, sym, link);
        dropInvalidTypes(fe, link);
        feClose(fe);
        return writeLink(opts, link, written);
    }
    if (!opts.symbolFile.empty()) {
        problem = symOpen(sym, opts.symbolFile);
        if (!problem.empty()) {
            feClose(fe);
            return problem;
        }
        written.push_back(opts.symbolFile);
    }
    std::vector<int> profileStandards;
    settings.platform = platform;
    if (!profile.name.empty() && !profile.standards.empty()) {
        for (const std::string &name : profile.standards)
            for (size_t i = 0; i < standards.standards.size(); ++i)
                if (standards.standards[i].name == name)
                    profileStandards.push_back(static_cast<int>(i));
        settings.profile = &profileStandards;
        settings.profileName = profile.name;
        for (const std::string &name : profile.standards)
            settings.xpg4 = settings.xpg4 || name == "xpg4";
    }
    ModelWalk *models = modelBegin(fe.tu, modelSettings(opts), cwd, fe.startupFile, findings);
    if (models != nullptr) {
        settings.visitHook = modelVisit;
        settings.hookData = models;
    }
    indexUnit(fe.tu, settings, standards, sym, link);
    modelEnd(models);
    dropInvalidTypes(fe, link);
    astChecks(fe.tu, levels, cwd, fe.startupFile, findings);
    feClose(fe);
    problem = symClose(sym);
    if (!problem.empty())
        return problem;
    if (opts.verbose)
        std::printf("tchk: %s: %lu symbol lines, %u front-end errors\n", opts.input.c_str(), sym.lines, fe.errors);
    return writeLink(opts, link, written);
}

// The findings as records on standard error, through the translator and
// the checker's error database. Answers the translator's status, or -1 with
// the problem set.
static int report(const TchkOptions &opts, const std::vector<std::string> &dirs, Findings &findings,
                  FindingsTranslator &translator, std::string &problem)
{
    std::vector<Finding> shown;
    for (const Finding &f : findings.list)
        if (f.error || !opts.noWarnings)
            shown.push_back(f);
    if (shown.empty())
        return 0;
    // Records in the order of the source: the front end, the profile and
    // the other checks each find in their own order.
    std::stable_sort(shown.begin(), shown.end(), [](const Finding &a, const Finding &b) {
        return a.file != b.file ? a.file < b.file : a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    std::string database = findEnvFile(dirs, "tchk.db");
    if (database.empty()) {
        problem = "no error database 'tchk.db' in the environment directories";
        return -1;
    }
    return translate(shown, translator, database);
}

void preloadTranslator(FindingsTranslator &translator, int argc, char *argv[])
{
    // The link run's own word is no concern of where the database is.
    std::vector<const char *> words;
    for (int i = 0; i < argc; ++i)
        if (i == 0 || std::strcmp(argv[i], "-link_all") != 0)
            words.push_back(argv[i]);
    TchkOptions opts;
    if (!parseOptions(static_cast<int>(words.size()), words.data(), opts).empty())
        return;
    std::string database = findEnvFile(envDirectories(opts.envDirs, argv[0]), "tchk.db");
    // A database that cannot be loaded now is loaded by the check, which
    // then reports why it cannot.
    if (!database.empty())
        loadTranslator(translator, database);
}

// -link_all: the link run links every file as one program, however many
// define main. The word belongs to the link run alone, so it is taken out
// before the words every run shares are read; a per-file run ignores it.
static bool takeLinkAll(int &argc, char **argv)
{
    bool found = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        // The argument of a word that takes the next word stays as it is.
        bool takesNext = false;
        for (const char *w : {"-k", "-o", "-startup", "-temp"})
            takesNext = takesNext || std::strcmp(argv[i], w) == 0;
        if (takesNext && i + 1 < argc)
            argv[kept++] = argv[i++];
        if (!takesNext && std::strcmp(argv[i], "-link_all") == 0)
            found = true;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    argv[kept] = nullptr;
    return found;
}

int checkMain(int argc, char *argv[], FindingsTranslator &translator)
{
    bool linkAll = takeLinkAll(argc, argv);
    TchkOptions opts;
    std::string problem = parseOptions(argc, argv, opts);
    if (!problem.empty())
        return toolError(problem);
    std::vector<std::string> dirs = envDirectories(opts.envDirs, argv[0]);
    ModeInfo mode;
    for (const std::string &m : opts.modes) {
        mode = ModeInfo();
        if (!(problem = readMode(dirs, m, mode)).empty())
            return toolError(problem);
    }
    StandardSet standards;
    if (!(problem = loadStandards(dirs, standards)).empty())
        return toolError(problem);
    Findings findings;
    if (opts.input.empty()) {
        std::vector<LinkFile> read;
        std::vector<std::vector<size_t>> programs;
        problem = linkRun(opts.linkFiles, opts.output, opts.verbose, read, programs);
        if (!problem.empty())
            return toolError(problem);
        std::unordered_set<std::string> libraryNames;
        if (!(problem = loadPlatformNames(dirs, libraryNames)).empty())
            return toolError(problem);
        linkChecks(read, standards, libraryNames, currentDirectory(), linkAll, findings, programs);
        int status = report(opts, dirs, findings, translator, problem);
        return status < 0 ? toolError(problem) : status;
    }
    ProfileInfo profile;
    if (!opts.profile.empty()) {
        if (!(problem = readProfile(dirs, opts.profile, profile)).empty())
            return toolError(problem);
        for (const std::string &s : profile.standards) {
            bool known = false;
            for (const StandardList &l : standards.standards)
                known = known || l.name == s;
            if (!known)
                return toolError("profile '" + opts.profile + "' names the unknown standard '" + s + "'");
        }
    }
    PlatformList platform;
    if (!profile.platform.empty() && !(problem = loadPlatform(dirs, profile.platform, platform)).empty())
        return toolError(problem);
    PlatformMacros platformMacros;
    if (!(problem = readPlatformMacros(dirs, platformMacros)).empty())
        return toolError(problem);
    platform.version = profile.platformVersion;
    std::vector<std::string> written;
    problem = checkFile(opts, dirs, mode, standards, profile, profile.platform.empty() ? nullptr : &platform,
                        platformMacros, written, findings);
    // What was found is reported even when the run failed afterwards.
    std::string reportProblem;
    int status = report(opts, dirs, findings, translator, reportProblem);
    if (status < 0) {
        status = 0;
        if (problem.empty())
            problem = reportProblem;
    }
    if (problem.empty())
        return status;
    if (opts.tidy)
        for (const std::string &f : written)
            unlink(f.c_str());
    return status | toolError(problem);
}
