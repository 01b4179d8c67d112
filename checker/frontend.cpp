#include "frontend.h"

#include "diagnostics.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

// The front end's name for a dialect: clang 14 knows C23 only by its draft
// name.
static std::string standardWord(const std::string &dialect)
{
    if (dialect == "c23")
        return "c2x";
    if (dialect == "gnu23")
        return "gnu2x";
    return dialect;
}

// The real path of dir ("" when it does not exist), so that a header's own
// real path can be tested against it.
static std::string realDirectory(const std::string &dir)
{
    char *real = realpath(dir.c_str(), nullptr);
    if (real == nullptr)
        return "";
    std::string r = real;
    std::free(real);
    return r;
}

static bool below(const std::string &path, const std::string &dir)
{
    return path.compare(0, dir.size(), dir) == 0 && (path.size() == dir.size() || path[dir.size()] == '/');
}

bool installedPath(const std::string &path)
{
    return below(path, "/usr/include") || below(path, "/usr/local/include");
}

void searchDirectories(const TchkOptions &opts, std::vector<std::string> &program, std::vector<std::string> &system)
{
    for (const std::string &w : opts.frontEnd) {
        std::string dir;
        if (w.compare(0, 2, "-I") == 0 || w.compare(0, 7, "-iquote") == 0) {
            dir = realDirectory(w.substr(w[1] == 'I' ? 2 : 7));
            // The platform's own directories stay the platform's, given
            // with -I or not (the front end keeps them as system ones).
            if (!dir.empty() && dir != "/" && !installedPath(dir))
                program.push_back(dir);
        } else if (w.compare(0, 8, "-isystem") == 0 || w.compare(0, 10, "-idirafter") == 0) {
            dir = realDirectory(w.substr(w[2] == 's' ? 8 : 10));
            if (!dir.empty())
                system.push_back(dir);
        }
    }
}

bool programHeader(const std::string &realPath, const std::vector<std::string> &program,
                   const std::vector<std::string> &system)
{
    for (const std::string &d : system)
        if (below(realPath, d))
            return false;
    for (const std::string &d : program)
        if (below(realPath, d))
            return true;
    return false;
}

std::string frontEndDialect(const TchkOptions &opts, const ModeInfo &mode)
{
    return opts.notAnsi ? std::string("gnu89") : mode.dialect;
}

// The front end as the gcc of that version (-X:gnuc=), so that the
// program's own tests of __GNUC__ take the branch its build takes. glibc's
// headers believe such a gcc: from 7 on they take the _FloatN types to be
// the compiler's and from 11 on give the malloc attribute two arguments,
// neither of which this front end knows; the macros make them what the
// headers give an older compiler.
// A program's "#pragma GCC diagnostic" names that gcc's warnings, which this
// front end need not know.
static void gnucWords(const std::string &version, std::vector<std::string> &a)
{
    a.push_back("-fgnuc-version=" + version);
    int major = std::atoi(version.c_str());
    if (major > 0)
        a.push_back("-Wno-unknown-warning-option");
    if (major >= 7)
        a.insert(a.end(), {"-D_Float32=float", "-D_Float64=double", "-D_Float32x=double",
                           "-D_Float64x=long double", "-D_Float128=__float128"});
    if (major >= 11)
        a.push_back("-D__malloc__(f,n)=__malloc__");
}

std::vector<std::string> frontEndArgs(const TchkOptions &opts, const ModeInfo &mode)
{
    std::vector<std::string> a = {"-x", "c"};
    a.push_back("-std=" + standardWord(frontEndDialect(opts, mode)));
    if (!opts.gnucVersion.empty())
        gnucWords(opts.gnucVersion, a);
    if (mode.pedantic && !opts.notAnsi)
        a.push_back("-pedantic");
    if (opts.errorLimit >= 0)
        a.push_back("-ferror-limit=" + std::to_string(opts.errorLimit));
    // -w drops the warnings from the records, not from the front end: a
    // check at level "check" still gives its errors.
    // Pragmas the front end does not know are implementation-defined: always
    // worth a word.
    std::vector<std::string> flags = checkFlags(checkLevels(opts, mode));
    flags.push_back("-Wunknown-pragmas");
    a.insert(a.end(), flags.begin(), flags.end());
    if (opts.comments)
        a.push_back("-fparse-all-comments");
    a.insert(a.end(), opts.frontEnd.begin(), opts.frontEnd.end());
    for (const std::string &f : opts.before) {
        a.push_back("-include");
        a.push_back(f);
    }
    return a;
}

static std::string tempDirectory(const TchkOptions &opts)
{
    if (!opts.tempDir.empty())
        return opts.tempDir;
    const char *t = std::getenv("TMPDIR");
    return t != nullptr && *t != '\0' ? t : "/tmp";
}

// The -startup lines go into a header of their own, included first.
static std::string writeStartup(FrontEnd &fe, const TchkOptions &opts)
{
    std::string dir = tempDirectory(opts);
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return "temporary directory '" + dir + "' is not a directory";
    std::string tmpl = dir + "/tchkXXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0)
        return "cannot create a temporary file in '" + dir + "': " + std::strerror(errno);
    fe.startupFile = name.data();
    std::string text;
    for (const std::string &line : opts.startup)
        text += line + "\n";
    bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (close(fd) != 0 || !ok)
        return "cannot write temporary file '" + fe.startupFile + "'";
    return "";
}

// An #include line naming path, for text the front end reads.
static std::string includeLine(const std::string &path)
{
    std::string q;
    for (char c : path) {
        if (c == '"' || c == '\\')
            q += '\\';
        q += c;
    }
    return "#include \"" + q + "\"\n";
}

std::string feParse(FrontEnd &fe, const TchkOptions &opts, const ModeInfo &mode, const std::string &input)
{
    std::ifstream in(input, std::ios::binary);
    if (!in)
        return "cannot read file '" + input + "': " + std::strerror(errno);
    fe.args = frontEndArgs(opts, mode);
    if (!opts.startup.empty()) {
        std::string problem = writeStartup(fe, opts);
        if (!problem.empty())
            return problem;
        fe.args.insert(fe.args.begin() + 2, {"-include", fe.startupFile});
    } else if (!opts.tempDir.empty()) {
        struct stat st;
        if (stat(opts.tempDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return "temporary directory '" + opts.tempDir + "' is not a directory";
    }
    // Files to include after the source: the source is handed over with
    // their #include lines appended, its own lines unchanged.
    std::vector<CXUnsavedFile> unsaved;
    if (!opts.after.empty()) {
        fe.mainText.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!fe.mainText.empty() && fe.mainText.back() != '\n')
            fe.mainText += '\n';
        for (const std::string &f : opts.after) {
            std::string path = f;
            if (path[0] != '/') {
                char cwd[4096];
                if (getcwd(cwd, sizeof cwd) != nullptr)
                    path = std::string(cwd) + "/" + path;
            }
            fe.mainText += includeLine(path);
        }
        unsaved.push_back({input.c_str(), fe.mainText.data(), static_cast<unsigned long>(fe.mainText.size())});
    }
    std::vector<const char *> argv;
    for (const std::string &a : fe.args)
        argv.push_back(a.c_str());
    fe.index = clang_createIndex(0, 0);
    unsigned flags = CXTranslationUnit_DetailedPreprocessingRecord;
    if (opts.keepErrors)
        flags |= CXTranslationUnit_KeepGoing;
    CXErrorCode rc = clang_parseTranslationUnit2(fe.index, input.c_str(), argv.data(), static_cast<int>(argv.size()),
                                                 unsaved.data(), static_cast<unsigned>(unsaved.size()), flags, &fe.tu);
    if (rc != CXError_Success || fe.tu == nullptr)
        return "the front end could not parse '" + input + "' (error " + std::to_string(static_cast<int>(rc)) + ")";
    unsigned n = clang_getNumDiagnostics(fe.tu);
    for (unsigned i = 0; i < n; ++i) {
        CXDiagnostic d = clang_getDiagnostic(fe.tu, i);
        CXDiagnosticSeverity s = clang_getDiagnosticSeverity(d);
        if (s >= CXDiagnostic_Error)
            ++fe.errors;
        if (s == CXDiagnostic_Fatal)
            fe.fatal = true;
        clang_disposeDiagnostic(d);
    }
    return "";
}

void feClose(FrontEnd &fe)
{
    if (fe.tu != nullptr)
        clang_disposeTranslationUnit(fe.tu);
    if (fe.index != nullptr)
        clang_disposeIndex(fe.index);
    fe.tu = nullptr;
    fe.index = nullptr;
    if (!fe.startupFile.empty())
        unlink(fe.startupFile.c_str());
    fe.startupFile.clear();
}

std::string cxText(CXString s)
{
    const char *c = clang_getCString(s);
    std::string r = c != nullptr ? c : "";
    clang_disposeString(s);
    return r;
}
