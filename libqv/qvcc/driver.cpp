#include "qvcc/driver.h"

#include <cerrno>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "qvcc/postscan.h"
#include "checks.h"
#include "forkserver.h"
#include "qvcc/qvcc.h"
#include "qvcc/options.h"
#include "qvcc/variant.h"

extern char **environ;

const char cmdname[] = "qvreport";
PostscanOptions qvcc_scanopts;
static const char platform[] = "lin_i386";
static const char dumpulm[] = "-Wc,-dumpulm=";

static std::string tccdir; // the installation root
static char *tccvar = nullptr; // "TCCDIR=<root>", kept in the environment

// The environment-directory list: envv (null-terminated) and the names it
// points to share one block; penv is where the names begin.
static char *penv = nullptr;
static char **envv = nullptr;

// The checker's argument vector. Every entry is a copy owned by the vector,
// except the two per-file entries at the end.
static char **nargv = nullptr;
static unsigned narg_size = 0;
static int curr_index = 0;
static size_t symarg_size = 0; // bytes available for nargv[1]

static std::string tchk_buffer;
static std::string input_file;
static std::string error_file;
static std::string startdir;
static std::string pwd;
static std::string tccpath;
static std::string post_check;
static bool have_post_check = false;
static bool link_all = false; // -X:link=all: one link over every file, however many programs

// Set in a forked child: a fatal error there ends only the child, without
// running the parent's exit handlers a second time.
static bool inChild = false;

void qvccerr(int severity, const char *fmt, ...)
{
    if (severity < 0 || severity > 2)
        severity = 2;
    std::printf("%s", cmdname);
    std::printf(": %s: ", qvcc_statusWords[severity]);
    va_list ap;
    va_start(ap, fmt);
    std::vprintf(fmt, ap);
    va_end(ap);
    std::putchar('\n');
    // The script's own output goes through another buffer: keep the order.
    std::fflush(stdout);
    if (severity != 2)
        return;
    if (inChild)
        _exit(127);
    qvcc_freeenv();
    if (tccvar != nullptr) {
        // Out of the environment before the memory goes.
        unsetenv("TCCDIR");
        std::free(tccvar);
        tccvar = nullptr;
    }
    std::exit(127);
}

void qvcc_freeenv()
{
    std::free(envv);
    envv = nullptr;
    penv = nullptr;
}

void qvcc_setenv()
{
    const char *tccenv = std::getenv("TCCENV");
    const char *root = std::getenv("QUOVIS");
    if (root == nullptr)
        qvccerr(2, "QUOVIS not set in environment");
    if (*root == '\0')
        qvccerr(2, "environment variable QUOVIS is empty");
    tccdir = root;

    std::string text = tccdir + "/" + platform + "/env";
    if (tccenv != nullptr) {
        text += ':';
        text += tccenv;
    }
    // The list ends at the first empty component.
    size_t n = 0;
    for (size_t pos = 0;;) {
        size_t colonAt = text.find(':', pos);
        size_t len = (colonAt == std::string::npos ? text.size() : colonAt) - pos;
        if (len == 0)
            break;
        ++n;
        if (colonAt == std::string::npos)
            break;
        pos = colonAt + 1;
    }

    qvcc_freeenv();
    size_t pointers = (n + 1) * sizeof(char *);
    void *block = std::malloc(pointers + text.size() + 1);
    if (block == nullptr)
        qvccerr(2, "out of memory");
    envv = static_cast<char **>(block);
    penv = static_cast<char *>(block) + pointers;
    std::memcpy(penv, text.c_str(), text.size() + 1);
    char *p = penv;
    for (size_t i = 0; i < n; ++i) {
        envv[i] = p;
        p = std::strchr(p, ':');
        if (p != nullptr)
            *p++ = '\0';
    }
    envv[n] = nullptr;
}

static bool exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Whether an environment directory holds name; tccpath is left at the last
// path tried.
static int inEnvironment(const std::string &name)
{
    for (char **d = envv; d != nullptr && *d != nullptr; ++d) {
        tccpath = std::string(*d) + "/" + name;
        if (exists(tccpath))
            return 1;
    }
    return 0;
}

int isValidMode(const char *mode)
{
    return inEnvironment(std::string("X") + mode);
}

int isValidEnv(const char *profile)
{
    return inEnvironment(profile);
}

int getStatusValue(const char *status)
{
    if (std::strcmp(status, "dont") == 0)
        return 0;
    if (std::strcmp(status, "warn") == 0)
        return 1;
    return 2;
}

// --- the checker's argument vector ---------------------------------------

static void appendarg(char *text)
{
    nargv[curr_index++] = text;
    if ((unsigned)curr_index >= narg_size) {
        char **grown = static_cast<char **>(std::realloc(nargv, (narg_size + 50) * sizeof(char *)));
        if (grown == nullptr)
            qvccerr(2, "out of memory");
        std::memset(grown + narg_size, 0, 50 * sizeof(char *));
        nargv = grown;
        narg_size += 50;
    }
}

static void unappendarg()
{
    nargv[--curr_index] = nullptr;
}

static char *copyOf(const std::string &text)
{
    char *copy = strdup(text.c_str());
    if (copy == nullptr)
        qvccerr(2, "out of memory");
    return copy;
}

static void addarg(const std::string &text)
{
    appendarg(copyOf(text));
}

static char *addarglen(const char *text, size_t len)
{
    char *copy = static_cast<char *>(std::calloc(len + 1, 1));
    if (copy == nullptr)
        qvccerr(2, "out of memory");
    std::strncpy(copy, text, len);
    appendarg(copy);
    return copy;
}

static void addstr(const char *text)
{
    addarg(std::string("-") + text);
}

static void addstrarg(const char *name, const char *arg)
{
    addstr(name);
    addarg(arg);
}

static void addopt(int c)
{
    addarg(std::string("-") + (char)c);
}

static void addoptarg(int c)
{
    addarg(std::string("-") + (char)c + qvcc_optarg);
}

static void addXarg(const std::string &name, const std::string &status)
{
    addarg("-X:" + name + "=" + status);
}

// The checker runs in each file's directory: a relative path the user gave
// is meant from the calling directory, where it was also probed.
static std::string fromStartdir(const char *path)
{
    if (path[0] == '/' || path[0] == '\0')
        return path;
    return startdir + "/" + path;
}

static void addoptpath(int c, const char *path)
{
    addarg(std::string("-") + (char)c + fromStartdir(path));
}

// The checker's second argument names the symbol file of the current file.
static void setSymbolArg(const std::string &symfile)
{
    std::string word = dumpulm + symfile;
    if (word.size() > symarg_size) {
        char *grown = static_cast<char *>(std::realloc(nargv[1], word.size() + 1));
        if (grown == nullptr)
            qvccerr(2, "out of memory");
        nargv[1] = grown;
        symarg_size = word.size();
    }
    std::memcpy(nargv[1], word.c_str(), word.size() + 1);
}

// --- options --------------------------------------------------------------

void verify_extra_checks(const char *list)
{
    std::string text = list;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t comma = text.find(',', pos);
        std::string item = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        pos = comma == std::string::npos ? text.size() + 1 : comma + 1;
        if (item.empty())
            continue;
        size_t eq = item.find('=');
        if (eq == std::string::npos) {
            qvccerr(1, "missing '=' in check '%s'. Check ignored.", item.c_str());
            continue;
        }
        std::string name = item.substr(0, eq);
        std::string value = item.substr(eq + 1);
        if (name == "link") {
            // Not a check: how the link step groups the files.
            if (value == "all")
                link_all = true;
            else if (value == "programs")
                link_all = false;
            else
                qvccerr(1, "unknown link mode '%s'. Use all or programs", value.c_str());
            continue;
        }
        if (name == "gnuc") {
            // Not a check: the gcc version the front end claims to be.
            if (gnucVersionWord(value))
                addXarg(name, value);
            else
                qvccerr(1, "bad gcc version '%s'. Use MAJOR[.MINOR[.PATCHLEVEL]]", value.c_str());
            continue;
        }
        if (name != "post_check" && !checkWordIn(check_status, value.c_str())) {
            qvccerr(1, "unknown check status '%s'. Check ignored", value.c_str());
            continue;
        }
        if (checkWordIn(tchk_checks, name.c_str())) {
            addXarg(name, value);
        } else if (name == "code_set") {
            qvcc_scanopts.check_codeset = getStatusValue(value.c_str());
        } else if (name == "numeric_filedes") {
            qvcc_scanopts.check_filedes = getStatusValue(value.c_str());
        } else if (name == "post_check") {
            post_check = value;
            have_post_check = true;
        } else {
            qvccerr(1, "unknown check '%s'. Check ignored", name.c_str());
        }
    }
}

// The include words of a C compiler: -include is the checker's -e; the
// directories join the search path, as -I does, with their own kinds.
static void includeWord(const char *name, const char *path)
{
    struct stat st;
    if (std::strcmp(name, "include") == 0) {
        if (stat(path, &st) != 0)
            qvccerr(2, "unable to access '%s'", path);
        addoptpath('e', path);
        return;
    }
    if (stat(path, &st) != 0)
        qvccerr(1, "cannot find directory '%s'", path);
    else if (!S_ISDIR(st.st_mode))
        qvccerr(1, "'%s' is not a directory", path);
    addarg(std::string("-") + name + fromStartdir(path));
}

// The dialect the checker gives the front end for a mode file: its
// dialect line, else gnu89, as for no mode at all. The post-scanner checks
// the same dialect.
static const char defaultDialect[] = "gnu89";

static void modeDialect(const std::string &path)
{
    postscanDialect(qvcc_scanopts, defaultDialect);
    FILE *fp = std::fopen(path.c_str(), "r");
    if (fp == nullptr)
        return;
    char text[256];
    while (std::fgets(text, sizeof text, fp) != nullptr) {
        char key[16], word[16];
        if (std::sscanf(text, " %15s %15s", key, word) == 2 && std::strcmp(key, "dialect") == 0)
            postscanDialect(qvcc_scanopts, word);
    }
    std::fclose(fp);
}

static void compilationMode(const char *arg)
{
    if (arg[0] == ':') {
        if (arg[1] == '\0')
            qvccerr(2, "additional check required after -X:");
        verify_extra_checks(arg + 1);
        return;
    }
    if (std::strcmp(arg, "s") == 0) {
        qvcc_scanopts.check_codeset = 1;
        qvcc_scanopts.check_filedes = 1;
    }
    if (isValidMode(arg)) {
        modeDialect(tccpath);
        addoptarg('X');
    }
    else
        qvccerr(1, "ignoring unknown compilation mode '%s'", arg);
}

static int usage()
{
    std::printf("Usage:\n\t%s %s file ...\n", cmdname,
                "[-A assertion] [-B str] [-C] [-D macro] [-e file] [-f file]\n"
                "\t     [-g] [-I inclpath] [-nepc] [-not_ansi] [-o outputfile]\n"
                "\t     [-startup cmd] [-temp tmpdir] [-tidy] [-U macro] [-v] [-w]\n"
                "\t     [-X:test=status] [-X[a|c|p|s|t]] [-Y profile]");
    return 1;
}

// --- child processes ------------------------------------------------------

// Set by the report's calls: a checker that dies ends its own check, not
// the command; what killed it stands in place of its results (see
// checkDied), so that the report names the file and goes on.
static bool keep_going = false;
static bool check_died = false;

// The memory limit of the checks, in MB rounded up, for messages.
static long long limitMB()
{
    return (checkMemoryLimit(environ) + (1 << 20) - 1) >> 20;
}

// The exit code of a child's wait status; a signal ends the command.
static int childStatus(int status, const char *what)
{
    bool overMemory = (status & CheckOverMemory) != 0;
    if (overMemory || WIFSIGNALED(status)) {
        if (keep_going && std::strcmp(what, "checker") == 0) {
            check_died = true;
            return status;
        }
        if (overMemory)
            qvccerr(2, "%s process stopped: it went over the memory limit of %lld MB", what, limitMB());
        qvccerr(2, "caught signal %d in %s process", WTERMSIG(status), what);
    }
    return WEXITSTATUS(status);
}

// A check that died: its partial results give way to one tool line that
// names the file and the cause, on the standard error that is its error file.
static void checkDied(int status, const std::string &subject)
{
    std::fflush(stderr);
    if (ftruncate(2, 0) == 0)
        lseek(2, 0, SEEK_SET);
    if ((status & CheckOverMemory) != 0)
        std::fprintf(stderr, "tchk: %s went over the memory limit of %lld MB (--check-memory) and was stopped\n",
                     subject.c_str(), limitMB());
    else
        std::fprintf(stderr, "tchk: %s was killed by signal %d (%s)\n", subject.c_str(), WTERMSIG(status),
                     strsignal(WTERMSIG(status)));
    std::fflush(stderr);
}

// The checker stays loaded for the life of the process: starting it costs
// more than many a check. At the end it is waited for, so that no checker
// outlives the process and its time counts as the process's own.
static struct StayingChecker {
    CheckServer server;
    ~StayingChecker() { stopServer(server); }
} checker;

// Waits for exactly the child just started, so that other children of the
// process keep their statuses for whoever started them.
// The checker is watched against its memory limit.
static int waitChild(pid_t pid, const char *what, long long limit)
{
    int status = 0;
    if (waitWatched(pid, limit, status) != 0) {
        // The exit code is lost (SIGCHLD ignored, say): never report success.
        qvccerr(1, "cannot wait for %s process: %s", what, std::strerror(errno));
        return 1;
    }
    return childStatus(status, what);
}

int run_tchk(char *const *argv, const char *const *first, const char *const *last, int verbose)
{
    check_died = false;
    if (first != nullptr) {
        for (const char *const *w = first; w < last; ++w)
            std::fprintf(stderr, "%s ", *w);
        std::fputc('\n', stderr);
    }
    if (verbose && argv != nullptr) {
        for (char *const *w = argv; *w != nullptr; ++w)
            std::printf("%s ", *w);
        std::putchar('\n');
    }
    std::fflush(stdout);
    std::fflush(stderr);
    if (argv == nullptr || argv[0] == nullptr)
        qvccerr(2, "no program to execute");
    int status = 0;
    switch (runThroughServer(checker.server, argv, status)) {
    case ServerRan:
        return childStatus(status, "checker");
    case ServerLost:
        qvccerr(2, "lost the checker process during the check");
        return 2;
    case ServerNotRun:
        break;
    }
    pid_t pid = fork();
    if (pid < 0)
        qvccerr(2, "cannot fork: %s", std::strerror(errno));
    if (pid == 0) {
        inChild = true;
        execv(argv[0], argv);
        qvccerr(2, "execve of '%s' failed: %s", argv[0], std::strerror(errno));
    }
    return waitChild(pid, "checker", checkMemoryLimit(environ));
}

int run_post_check(const char *fname, const char *efile, const char *sfile)
{
    if (!have_post_check)
        return 0;
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid < 0)
        qvccerr(2, "cannot create post-check process: %s", std::strerror(errno));
    if (pid == 0) {
        inChild = true;
        const char *prog = post_check.c_str();
        execlp(prog, prog, fname, efile, sfile, (char *)nullptr);
        qvccerr(2, "execlp of '%s' failed: %s", prog, std::strerror(errno));
    }
    return waitChild(pid, "post-check", 0);
}

// --- the command ----------------------------------------------------------

// Standard error becomes the named file, created anew.
static void redirectStderr(const std::string &name)
{
    std::fflush(stderr);
    close(2);
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0)
        qvccerr(2, "cannot open file '%s' as stderr", name.c_str());
    if (fd != 2) {
        // Descriptor 0 or 1 was closed and took the file.
        if (dup2(fd, 2) < 0)
            qvccerr(2, "cannot open file '%s' as stderr", name.c_str());
        close(fd);
    }
}

static std::string currentDir()
{
    std::string buf(1024, '\0');
    while (getcwd(buf.data(), buf.size()) == nullptr) {
        if (errno != ERANGE)
            qvccerr(2, "cannot get current directory: %s", std::strerror(errno));
        buf.resize(buf.size() * 2);
    }
    buf.resize(std::strlen(buf.c_str()));
    return buf;
}

static void releaseArgs(char **linkv, int nlink)
{
    for (int i = 0; i < curr_index; ++i)
        std::free(nargv[i]);
    std::free(nargv);
    nargv = nullptr;
    narg_size = 0;
    curr_index = 0;
    symarg_size = 0;
    if (linkv != nullptr) {
        for (int i = 0; i < nlink; ++i)
            std::free(linkv[i]);
        std::free(linkv);
    }
}

// --- where the results go ---------------------------------------------------

// The path without "." and with each "dir/.." taken out; escapes is set when
// a relative path climbs above where it starts.
static std::string lexicalPath(const std::string &path, bool &escapes)
{
    escapes = false;
    bool absolute = !path.empty() && path[0] == '/';
    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t slash = path.find('/', pos);
        std::string part = path.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        pos = slash == std::string::npos ? path.size() + 1 : slash + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
            else if (!absolute)
                escapes = true;
            continue;
        }
        parts.push_back(part);
    }
    std::string out = absolute ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i)
        out += (i > 0 ? "/" : "") + parts[i];
    return out;
}

// The operand's path without its extension: the extension belongs to the
// base name, not to a dotted directory.
static std::string operandStem(const std::string &op, std::string *ext)
{
    size_t slash = op.rfind('/');
    size_t dot = op.rfind('.');
    if (dot != std::string::npos && slash != std::string::npos && dot < slash)
        dot = std::string::npos;
    if (ext != nullptr)
        *ext = dot == std::string::npos ? "" : op.substr(dot);
    return op.substr(0, dot);
}

std::string qvcc_resultStem(const std::string &operand, const std::string &resultsDir, const std::string &calldir)
{
    std::string stem = operandStem(operand, nullptr);
    if (resultsDir.empty() || stem.empty())
        return stem;
    // A relative path inside the calling directory keeps its shape under
    // the results directory; any other path is mirrored whole.
    bool escapes = false;
    std::string rel;
    if (stem[0] != '/')
        rel = lexicalPath(stem, escapes);
    if (stem[0] == '/' || escapes || rel.empty())
        rel = lexicalPath(stem[0] == '/' ? stem : calldir + "/" + stem, escapes).substr(1);
    return resultsDir + (resultsDir.back() == '/' ? "" : "/") + rel;
}

// Creates the directories of path's parent, as mkdir -p would.
static bool makeParents(const std::string &path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return true;
    std::string dir = path.substr(0, slash);
    for (size_t at = 1; at <= dir.size(); ++at) {
        if (at < dir.size() && dir[at] != '/')
            continue;
        std::string part = dir.substr(0, at);
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st;
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Why writes to standard error fail, when no one could say: a blank line
// (which the record reader skips) is written to find out.
static std::string writeError()
{
    ssize_t n;
    while ((n = write(2, "\n", 1)) < 0 && errno == EINTR) {
    }
    return n < 0 ? std::strerror(errno) : "";
}

// A result that could not be written in full: said at once, naming the file
// as the caller knows it, and kept in the status apart from "errors found".
static void writeFailed(int &status, const std::string &shown, std::string why)
{
    if (why.empty())
        why = writeError();
    std::printf("%s: %s: cannot write '%s'%s%s\n", cmdname, qvcc_statusWords[2], shown.c_str(),
                why.empty() ? "" : ": ", why.c_str());
    std::fflush(stdout);
    status |= QVCC_WRITE_FAILED;
}

// Whether everything written to standard error since it was opened went out.
static bool stderrWritten(std::string &why)
{
    errno = 0;
    bool failed = std::fflush(stderr) != 0;
    if (failed && errno != 0)
        why = std::strerror(errno);
    failed = std::ferror(stderr) != 0 || failed;
    std::clearerr(stderr);
    return !failed;
}

// The checker's status bit for records it could not write. Its statuses
// are 0 to 7; a higher one (127: it could not be started) is no such word.
static const int TCHK_WRITE_FAILED = 4;

// The checker's exit code without that bit, which clears written.
static int checkerCode(int code, bool &written)
{
    if (code < 8 && (code & TCHK_WRITE_FAILED) != 0) {
        code &= ~TCHK_WRITE_FAILED;
        written = false;
    }
    return code;
}

int qvcc_scan(const char *, int argc, const char *const *argv, const char *resultsDir, bool keepGoing)
{
    int status = 0;
    keep_going = keepGoing;
    curr_index = 0;
    qvcc_scanopts.check_codeset = 0;
    qvcc_scanopts.check_filedes = 0;
    qvcc_scanopts.symbols = 0;
    postscanDialect(qvcc_scanopts, defaultDialect);
    bool notAnsi = false;
    post_check.clear();
    have_post_check = false;
    link_all = false;
    bool compile_only = false;
    bool verbose = false;
    const char *output = nullptr;
    std::string results = resultsDir != nullptr ? resultsDir : "";

    std::setlocale(LC_ALL, "");
    qv_invariantinit();

    if (tccvar == nullptr) {
        std::string entry = "TCCDIR=" + tccdir;
        tccvar = strdup(entry.c_str());
        if (tccvar == nullptr)
            qvccerr(2, "out of memory for environment");
    }
    putenv(tccvar);
    tchk_buffer = tccdir + "/" + platform + "/bin/tchk";

    nargv = static_cast<char **>(std::calloc(50, sizeof(char *)));
    if (nargv == nullptr)
        return 1;
    narg_size = 50;
    addarg(tchk_buffer);
    addarglen(dumpulm, 1038);
    symarg_size = 1038;
    addarg("-Wc,-E0");
    addarg("-im");
    addarg("-H");

    startdir = currentDir();
    pwd = startdir;

    qvcc_optind = 1;
    int c;
    while ((c = qvcc_getopt(argc, argv, optchr, optstr)) != -1) {
        struct stat st;
        switch (c) {
        case '*':
            if (qvcc_optstr[0] == 'v') {
                verbose = true;
                addarg("-vb");
                addarg("-keep_errors");
            } else {
                notAnsi = notAnsi || std::strcmp(qvcc_optstr, "not_ansi") == 0;
                addstr(qvcc_optstr);
            }
            break;
        case '+':
            if (qvcc_optstr[0] == 'i')
                includeWord(qvcc_optstr, qvcc_optarg);
            else
                addstrarg(qvcc_optstr, qvcc_optarg);
            break;
        case 'A':
        case 'B':
        case 'D':
        case 'U':
            addoptarg(c);
            break;
        case 'C':
        case 'w':
            addopt(c);
            break;
        case 'I':
            if (stat(qvcc_optarg, &st) != 0)
                qvccerr(1, "cannot find directory '%s'", qvcc_optarg);
            else if (!S_ISDIR(st.st_mode))
                qvccerr(1, "'%s' is not a directory", qvcc_optarg);
            addoptpath('I', qvcc_optarg);
            break;
        case 'e':
        case 'f':
            if (stat(qvcc_optarg, &st) != 0)
                qvccerr(2, "unable to access '%s'", qvcc_optarg);
            addoptpath(c, qvcc_optarg);
            break;
        case 'X':
            compilationMode(qvcc_optarg);
            break;
        case 'Y':
            if (!isValidEnv(qvcc_optarg))
                qvccerr(2, "invalid API spec.: '%s'", qvcc_optarg);
            addoptarg('Y');
            break;
        case 'c':
            compile_only = true;
            break;
        case 'o':
            output = qvcc_optarg;
            break;
        default:
            break;
        }
    }

    // The checker's front end takes -not_ansi as gnu89 whatever the mode.
    if (notAnsi)
        postscanDialect(qvcc_scanopts, defaultDialect);

    int firstOperand = qvcc_optind < argc ? qvcc_optind : argc;
    int nfiles = argc - firstOperand;
    if (nfiles <= 0) {
        status |= usage();
        releaseArgs(nullptr, 0);
        std::fflush(stdout);
        return status;
    }

    std::string outputPath = output != nullptr ? fromStartdir(output) : "";
    char **linkv = nullptr; // every entry a copy it owns
    int nlink = 0;
    if (compile_only) {
        if (output != nullptr) {
            if (nfiles > 1)
                qvccerr(2, "cannot specify output destination for multiple compilation modules");
            addarg("-o");
            addarg(outputPath);
        }
    } else {
        linkv = static_cast<char **>(std::calloc(nfiles + 7, sizeof(char *)));
        if (linkv == nullptr)
            qvccerr(2, "no memory for linking");
        linkv[nlink++] = copyOf(tchk_buffer);
        linkv[nlink++] = copyOf("-im");
        if (output != nullptr) {
            linkv[nlink++] = copyOf("-o");
            linkv[nlink++] = copyOf(outputPath);
        }
        if (verbose)
            linkv[nlink++] = copyOf("-vb");
        if (link_all)
            linkv[nlink++] = copyOf("-link_all");
    }
    const int linkFixed = nlink; // the words before the link files
    // With a results directory, each file's link file goes there too, unless
    // the one file of a compile-only run has an output name of its own.
    bool linkFileArg = !results.empty() && !(compile_only && output != nullptr);

    int savedErr = fcntl(2, F_DUPFD_CLOEXEC, 0);
    static char kword[] = "-k";
    static char oword[] = "-o";
    static std::string link_file;
    for (int i = firstOperand; i < argc; ++i) {
        const char *operand = argv[i];
        struct stat st;
        if (stat(operand, &st) != 0)
            qvccerr(2, "cannot find input file '%s'", operand);

        std::string op = operand;
        size_t slash = op.rfind('/');
        std::string ext;
        std::string stem = operandStem(op, &ext);
        bool linkOnly = ext.empty() || ext[1] == 'k' || ext.compare(1, 2, "qv") == 0;
        // Relative to the calling directory, as messages name them.
        std::string shown = linkOnly ? stem : qvcc_resultStem(op, results, startdir);

        if (!compile_only)
            linkv[nlink++] = copyOf(shown + ".k");
        if (linkOnly)
            continue;

        std::string base = stem;
        if (slash != std::string::npos)
            base = stem.substr(slash + 1);
        std::string symfile = base + ".qvs";
        error_file = base + ".qve";
        if (!results.empty()) {
            std::string at = fromStartdir(shown.c_str());
            if (!makeParents(at))
                qvccerr(2, "cannot create the results directory of '%s': %s", (shown + ".qve").c_str(),
                        std::strerror(errno));
            symfile = at + ".qvs";
            error_file = at + ".qve";
            link_file = at + ".k";
        }
        if (slash != std::string::npos) {
            std::string dir = stem.substr(0, slash);
            if (dir.empty())
                dir = "/";
            if (dir != pwd) {
                pwd = dir;
                if (chdir(dir.c_str()) != 0)
                    qvccerr(2, "cannot chdir into '%s'", dir.c_str());
            }
        }

        setSymbolArg(symfile);
        std::string fname = base + ext;
        std::string cwd = currentDir();
        input_file = cwd + (cwd.back() == '/' ? "" : "/") + fname;

        redirectStderr(error_file);
        std::clearerr(stderr);
        int perFile = 2;
        if (linkFileArg) {
            appendarg(oword);
            appendarg(link_file.data());
            perFile = 4;
        }
        appendarg(kword);
        appendarg(input_file.data());
        if (nfiles > 1)
            std::printf("%s:\n", input_file.c_str());

        bool written = true;
        int code = run_tchk(nargv, argv + 1, argv + firstOperand, verbose);
        if (check_died) {
            // Nothing of a check cut short is kept: neither half a symbol
            // file nor a link file for the link step to trip on.
            checkDied(code, "the check of '" + op + "'");
            unlink(symfile.c_str());
            unlink((linkFileArg ? link_file : compile_only && output != nullptr ? outputPath : base + ".k").c_str());
            if (!compile_only) {
                std::free(linkv[--nlink]);
                linkv[nlink] = nullptr;
            }
            std::string why;
            if (!stderrWritten(why))
                writeFailed(status, shown + ".qve", why);
        } else {
            status |= checkerCode(code, written);
            std::string why;
            struct stat sst;
            qvcc_scanopts.symbols = stat(symfile.c_str(), &sst) == 0 && sst.st_size > 0;
            if (qvcc_scanopts.symbols)
                status |= run_post_check(fname.c_str(), error_file.c_str(), symfile.c_str());
            int scanned = cscan(qvcc_scanopts, fname.c_str(), symfile.c_str());
            status |= scanned;
            if (!stderrWritten(why))
                written = false;
            if (!written)
                writeFailed(status, shown + ".qve", why);
            // The post-scanner writes the symbol file the checker left none of;
            // with the source readable, its failure is that write's.
            if (scanned != 0 && !qvcc_scanopts.symbols && access(fname.c_str(), R_OK) == 0)
                writeFailed(status, shown + ".qvs", "");
        }

        for (int k = 0; k < perFile; ++k)
            unappendarg();
        if (pwd != startdir) {
            if (chdir(startdir.c_str()) != 0)
                qvccerr(2, "cannot chdir into '%s'", startdir.c_str());
            pwd = startdir;
        }
    }

    if (!compile_only) {
        std::string shown = results.empty() ? "spec.qve" : qvcc_resultStem("spec", results, startdir) + ".qve";
        error_file = fromStartdir(shown.c_str());
        if (!results.empty() && !makeParents(error_file))
            qvccerr(2, "cannot create the results directory of '%s': %s", shown.c_str(), std::strerror(errno));
        redirectStderr(error_file);
        std::clearerr(stderr);
        bool written = true;
        // When every check died there is nothing to link: an empty
        // spec.qve is a clean link, and the checks' failures are said.
        if (nlink > linkFixed) {
            int code = run_tchk(linkv, nullptr, nullptr, verbose);
            if (check_died)
                checkDied(code, "the link step");
            else
                status |= checkerCode(code, written);
        }
        std::string why;
        if (!stderrWritten(why))
            written = false;
        if (!written)
            writeFailed(status, shown, why);
    }

    std::fflush(stderr);
    close(2);
    if (savedErr >= 0 && dup2(savedErr, 2) >= 0)
        close(savedErr);
    std::clearerr(stderr);

    releaseArgs(linkv, nlink);
    std::fflush(stdout);
    return status;
}
