#include "qvcc/driver.h"
#include "words.h"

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
#include "forkserver.h"
#include "qvcc/qvcc.h"
#include "qvcc/options.h"
#include "qvcc/variant.h"

extern char **environ;

const char cmdname[] = "qvreport";
static const char platform[] = "lin_i386";
static const char dumpulm[] = "-Wc,-dumpulm=";

// A message's text from its format and arguments.
static std::string formatted(const char *fmt, va_list ap)
{
    va_list again;
    va_copy(again, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, ap);
    std::string message(n > 0 ? n : 0, '\0');
    std::vsnprintf(message.data(), message.size() + 1, fmt, again);
    va_end(again);
    return message;
}

// One message line: the command's name, the severity's word, the text.
static void messageLine(FILE *to, int severity, const std::string &message)
{
    std::fprintf(to, "%s: %s: %s\n", cmdname, qvcc_statusWords[severity], message.c_str());
    // The script's own output goes through another buffer: keep the order.
    std::fflush(to);
}

void qvccerr(const QvccDriver &q, int severity, const char *fmt, ...)
{
    if (severity < 0 || severity > 2)
        severity = 2;
    va_list ap;
    va_start(ap, fmt);
    std::string message = formatted(fmt, ap);
    va_end(ap);
    if (severity == 2 && !q.inChild)
        throw QvccFatal{message};
    messageLine(q.msgs, severity, message);
    if (severity == 2)
        _exit(127);
}

void qvccwarn(FILE *to, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::string message = formatted(fmt, ap);
    va_end(ap);
    messageLine(to, 1, message);
}

void qvcc_freeenv(QvccDriver &q)
{
    q.envv.clear();
}

void qvcc_setenv(QvccDriver &q)
{
    const char *tccenv = std::getenv("TCCENV");
    const char *root = std::getenv("QUOVIS");
    if (root == nullptr)
        qvccerr(q, 2, "QUOVIS not set in environment");
    if (*root == '\0')
        qvccerr(q, 2, "environment variable QUOVIS is empty");
    q.tccdir = root;

    std::string text = q.tccdir + "/" + platform + "/env";
    if (tccenv != nullptr) {
        text += ':';
        text += tccenv;
    }
    // The list ends at the first empty component.
    qvcc_freeenv(q);
    for (size_t pos = 0;;) {
        size_t colonAt = text.find(':', pos);
        size_t len = (colonAt == std::string::npos ? text.size() : colonAt) - pos;
        if (len == 0)
            break;
        q.envv.push_back(text.substr(pos, len));
        if (colonAt == std::string::npos)
            break;
        pos = colonAt + 1;
    }
}

static bool exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Whether an environment directory holds name; q.tccpath is left at the last
// path tried.
static int inEnvironment(QvccDriver &q, const std::string &name)
{
    for (const std::string &d : q.envv) {
        q.tccpath = d + "/" + name;
        if (exists(q.tccpath))
            return 1;
    }
    return 0;
}

int isValidMode(QvccDriver &q, const char *mode)
{
    return inEnvironment(q, std::string("X") + mode);
}

int isValidEnv(QvccDriver &q, const char *profile)
{
    return inEnvironment(q, profile);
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

static void addarg(QvccDriver &q, const std::string &text)
{
    q.nargv.push_back(text);
}

static void addstr(QvccDriver &q, const char *text)
{
    addarg(q, std::string("-") + text);
}

static void addstrarg(QvccDriver &q, const char *name, const char *arg)
{
    addstr(q, name);
    addarg(q, arg);
}

static void addopt(QvccDriver &q, int c)
{
    addarg(q, std::string("-") + (char)c);
}

static void addoptarg(QvccDriver &q, int c, const char *arg)
{
    addarg(q, std::string("-") + (char)c + arg);
}

static void addXarg(QvccDriver &q, const std::string &name, const std::string &status)
{
    addarg(q, "-X:" + name + "=" + status);
}

// The checker runs in each file's directory: a relative path the user gave
// is meant from the calling directory, where it was also probed.
static std::string fromStartdir(QvccDriver &q, const char *path)
{
    if (path[0] == '/' || path[0] == '\0')
        return path;
    return q.startdir + "/" + path;
}

static void addoptpath(QvccDriver &q, int c, const char *path)
{
    addarg(q, std::string("-") + (char)c + fromStartdir(q, path));
}

// A vector of words as exec takes it, pointing into words.
static std::vector<char *> execWords(std::vector<std::string> &words)
{
    std::vector<char *> v;
    v.reserve(words.size() + 1);
    for (std::string &w : words)
        v.push_back(w.data());
    v.push_back(nullptr);
    return v;
}

// --- options --------------------------------------------------------------

void verify_extra_checks(QvccDriver &q, const char *list)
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
            qvccerr(q, 1, "missing '=' in check '%s'. Check ignored.", item.c_str());
            continue;
        }
        std::string name = item.substr(0, eq);
        std::string value = item.substr(eq + 1);
        if (name == "link") {
            // Not a check: how the link step groups the files.
            if (value == "all")
                q.link_all = true;
            else if (value == "programs")
                q.link_all = false;
            else
                qvccerr(q, 1, "unknown link mode '%s'. Use all or programs", value.c_str());
            continue;
        }
        if (name == "gnuc") {
            // Not a check: the gcc version the front end claims to be.
            if (qv_gnucVersionWord(value))
                addXarg(q, name, value);
            else
                qvccerr(q, 1, "bad gcc version '%s'. Use MAJOR[.MINOR[.PATCHLEVEL]]", value.c_str());
            continue;
        }
        if (name != "post_check" && !checkWordIn(check_status, value.c_str())) {
            qvccerr(q, 1, "unknown check status '%s'. Check ignored", value.c_str());
            continue;
        }
        if (checkWordIn(tchk_checks, name.c_str())) {
            addXarg(q, name, value);
        } else if (name == "code_set") {
            q.scanopts.check_codeset = getStatusValue(value.c_str());
        } else if (name == "numeric_filedes") {
            q.scanopts.check_filedes = getStatusValue(value.c_str());
        } else if (name == "post_check") {
            q.post_check = value;
            q.have_post_check = true;
        } else {
            qvccerr(q, 1, "unknown check '%s'. Check ignored", name.c_str());
        }
    }
}

// The include words of a C compiler: -include is the checker's -e; the
// directories join the search path, as -I does, with their own kinds.
static void includeWord(QvccDriver &q, const char *name, const char *path)
{
    struct stat st;
    if (std::strcmp(name, "include") == 0) {
        if (stat(path, &st) != 0)
            qvccerr(q, 2, "unable to access '%s'", path);
        addoptpath(q, 'e', path);
        return;
    }
    if (stat(path, &st) != 0)
        qvccerr(q, 1, "cannot find directory '%s'", path);
    else if (!S_ISDIR(st.st_mode))
        qvccerr(q, 1, "'%s' is not a directory", path);
    addarg(q, std::string("-") + name + fromStartdir(q, path));
}

// The dialect the checker gives the front end for a mode file: its
// dialect line, else gnu89, as for no mode at all. The post-scanner checks
// the same dialect.
static const char defaultDialect[] = "gnu89";

static void modeDialect(QvccDriver &q, const std::string &path)
{
    postscanDialect(q.scanopts, defaultDialect);
    FILE *fp = std::fopen(path.c_str(), "r");
    if (fp == nullptr)
        return;
    char text[256];
    while (std::fgets(text, sizeof text, fp) != nullptr) {
        char key[16], word[16];
        if (std::sscanf(text, " %15s %15s", key, word) == 2 && std::strcmp(key, "dialect") == 0)
            postscanDialect(q.scanopts, word);
    }
    std::fclose(fp);
}

static void compilationMode(QvccDriver &q, const char *arg)
{
    if (arg[0] == ':') {
        if (arg[1] == '\0')
            qvccerr(q, 2, "additional check required after -X:");
        verify_extra_checks(q, arg + 1);
        return;
    }
    if (std::strcmp(arg, "s") == 0) {
        q.scanopts.check_codeset = 1;
        q.scanopts.check_filedes = 1;
    }
    if (isValidMode(q, arg)) {
        modeDialect(q, q.tccpath);
        addoptarg(q, 'X', arg);
    }
    else
        qvccerr(q, 1, "ignoring unknown compilation mode '%s'", arg);
}

static int usage(const QvccDriver &q)
{
    std::fprintf(q.msgs, "Usage:\n\t%s %s file ...\n", cmdname,
                "[-A assertion] [-B str] [-C] [-D macro] [-e file] [-f file]\n"
                "\t     [-g] [-I inclpath] [-nepc] [-not_ansi] [-o outputfile]\n"
                "\t     [-startup cmd] [-temp tmpdir] [-tidy] [-U macro] [-v] [-w]\n"
                "\t     [-X:test=status] [-X[a|c|p|s|t]] [-Y profile]");
    return 1;
}

// --- child processes ------------------------------------------------------

// The memory limit of the checks, in MB rounded up, for messages.
static long long limitMB()
{
    return (checkMemoryLimit(environ) + (1 << 20) - 1) >> 20;
}

// The exit code of a child's wait status; a signal ends the command.
static int childStatus(QvccDriver &q, int status, const char *what)
{
    bool overMemory = (status & CheckOverMemory) != 0;
    if (overMemory || WIFSIGNALED(status)) {
        if (q.keep_going && std::strcmp(what, "checker") == 0) {
            q.check_died = true;
            return status;
        }
        if (overMemory)
            qvccerr(q, 2, "%s process stopped: it went over the memory limit of %lld MB", what, limitMB());
        qvccerr(q, 2, "caught signal %d in %s process", WTERMSIG(status), what);
    }
    return WEXITSTATUS(status);
}

// Writes text in full to fd; false when it could not.
static bool writeAll(int fd, const std::string &text)
{
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// A check that died: its partial results give way to one tool line that
// names the file and the cause, in its error file.
static bool checkDied(int status, const std::string &subject, int err)
{
    if (ftruncate(err, 0) == 0)
        lseek(err, 0, SEEK_SET);
    char line[64];
    std::string text = "tchk: " + subject;
    if ((status & CheckOverMemory) != 0) {
        std::snprintf(line, sizeof line, "%lld MB", limitMB());
        text += " went over the memory limit of " + std::string(line) + " (--check-memory) and was stopped\n";
    } else {
        std::snprintf(line, sizeof line, "%d", WTERMSIG(status));
        text += " was killed by signal " + std::string(line) + " (" + strsignal(WTERMSIG(status)) + ")\n";
    }
    return writeAll(err, text);
}

// Waits for exactly the child just started, so that other children of the
// process keep their statuses for whoever started them.
// The checker is watched against its memory limit.
static int waitChild(QvccDriver &q, pid_t pid, const char *what, long long limit)
{
    int status = 0;
    if (waitWatched(pid, limit, status) != 0) {
        // The exit code is lost (SIGCHLD ignored, say): never report success.
        qvccerr(q, 1, "cannot wait for %s process: %s", what, std::strerror(errno));
        return 1;
    }
    return childStatus(q, status, what);
}

// In a child of the driver's: it enters the place of its file's check, so
// that the driver's own directory and standard error never change.
static void enterPlace(QvccDriver &q, const CheckPlace &place, const char *dir)
{
    if (place.out >= 0 && place.out != 1 && dup2(place.out, 1) < 0)
        _exit(127);
    // Its messages now reach the messages' descriptor as its standard output.
    q.msgs = stdout;
    q.msgfd = 1;
    if (place.dir >= 0 && fchdir(place.dir) != 0)
        qvccerr(q, 2, "cannot chdir into '%s'", dir);
    if (place.err >= 0 && dup2(place.err, 2) < 0)
        qvccerr(q, 2, "cannot open file as stderr: %s", std::strerror(errno));
}

// The echo line goes first into the error file; written is cleared when it
// could not be written.
int run_tchk(QvccDriver &q, char *const *argv, const char *const *first, const char *const *last, int verbose,
             const CheckPlace &place, bool &written)
{
    q.check_died = false;
    if (first != nullptr) {
        std::string echo;
        for (const char *const *w = first; w < last; ++w)
            echo.append(*w).push_back(' ');
        echo.push_back('\n');
        if (!writeAll(place.err >= 0 ? place.err : 2, echo))
            written = false;
    }
    if (verbose && argv != nullptr) {
        for (char *const *w = argv; *w != nullptr; ++w)
            std::fprintf(q.msgs, "%s ", *w);
        std::fputc('\n', q.msgs);
    }
    std::fflush(q.msgs);
    std::fflush(stdout);
    std::fflush(stderr);
    if (argv == nullptr || argv[0] == nullptr)
        qvccerr(q, 2, "no program to execute");
    int status = 0;
    switch (runThroughServer(q.server, argv, status, place)) {
    case ServerRan:
        return childStatus(q, status, "checker");
    case ServerLost:
        qvccerr(q, 2, "lost the checker process during the check");
        return 2;
    case ServerNotRun:
        break;
    }
    pid_t pid = fork();
    if (pid < 0)
        qvccerr(q, 2, "cannot fork: %s", std::strerror(errno));
    if (pid == 0) {
        q.inChild = true;
        enterPlace(q, place, ".");
        execv(argv[0], argv);
        qvccerr(q, 2, "execve of '%s' failed: %s", argv[0], std::strerror(errno));
    }
    return waitChild(q, pid, "checker", checkMemoryLimit(environ));
}

int run_post_check(QvccDriver &q, const char *fname, const char *efile, const char *sfile, const CheckPlace &place)
{
    if (!q.have_post_check)
        return 0;
    std::fflush(q.msgs);
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid < 0)
        qvccerr(q, 2, "cannot create post-check process: %s", std::strerror(errno));
    if (pid == 0) {
        q.inChild = true;
        enterPlace(q, place, ".");
        const char *prog = q.post_check.c_str();
        execlp(prog, prog, fname, efile, sfile, (char *)nullptr);
        qvccerr(q, 2, "execlp of '%s' failed: %s", prog, std::strerror(errno));
    }
    return waitChild(q, pid, "post-check", 0);
}

// The post-scanner, on the file's directory and its error file: it opens
// what it reads and writes from the directory, and writes its records to a
// stream of its own on the error file, after what the checker wrote there,
// so that the driver's own directory and standard error stay as they are.
// Answers its result (1 when it could not open or close a file); written is
// cleared when its records did not all reach the error file.
static int runPostscan(QvccDriver &q, const char *fname, const char *sfile, const CheckPlace &place, bool &written)
{
    int fd = fcntl(place.err, F_DUPFD_CLOEXEC, 0);
    FILE *records = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (records == nullptr) {
        if (fd >= 0)
            close(fd);
        qvccerr(q, 2, "out of memory");
    }
    int code = cscanAt(q.scanopts, place.dir >= 0 ? place.dir : AT_FDCWD, records, fname, sfile) != 0 ? 1 : 0;
    if (std::fflush(records) != 0 || std::ferror(records) != 0)
        written = false;
    if (std::fclose(records) != 0)
        written = false;
    return code;
}

// --- the command ----------------------------------------------------------

// The error file of a check, created anew in its directory.
static int openErrorFile(const QvccDriver &q, int dir, const std::string &name)
{
    int fd = openat(dir >= 0 ? dir : AT_FDCWD, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        qvccerr(q, 2, "cannot open file '%s' as stderr", name.c_str());
    return fd;
}

static std::string currentDir(const QvccDriver &q)
{
    std::string buf(1024, '\0');
    while (getcwd(buf.data(), buf.size()) == nullptr) {
        if (errno != ERANGE)
            qvccerr(q, 2, "cannot get current directory: %s", std::strerror(errno));
        buf.resize(buf.size() * 2);
    }
    buf.resize(std::strlen(buf.c_str()));
    return buf;
}

// A descriptor closed however the command ends.
struct Descriptor {
    int fd = -1;
    Descriptor() = default;
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor() { reset(-1); }
    void reset(int to)
    {
        if (fd >= 0)
            close(fd);
        fd = to;
    }
};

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
static std::string writeError(int fd)
{
    ssize_t n;
    while ((n = write(fd, "\n", 1)) < 0 && errno == EINTR) {
    }
    return n < 0 ? std::strerror(errno) : "";
}

// A result that could not be written in full: said at once, naming the file
// as the caller knows it, and kept in the status apart from "errors found".
static void writeFailed(const QvccDriver &q, int &status, const std::string &shown, std::string why, int fd)
{
    if (why.empty())
        why = writeError(fd);
    std::fprintf(q.msgs, "%s: %s: cannot write '%s'%s%s\n", cmdname, qvcc_statusWords[2], shown.c_str(),
                 why.empty() ? "" : ": ", why.c_str());
    std::fflush(q.msgs);
    status |= QVCC_WRITE_FAILED;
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


// One operand of the command, as the plan of its check has it: all names
// are worked out before anything runs.
struct FileJob {
    std::string operand;
    std::string shown;   // its results' path without extension, as messages name them
    bool linkOnly = false;
    std::string dir;     // where it is checked; empty: the calling directory
    std::string fname;   // its base name with extension, in dir
    std::string symfile; // in dir, or under the results directory
    std::string errfile;
    std::string linkfile; // with a results directory: where its link file goes
};

// The plan of one command: the words of the checker's runs, and a job per
// operand. Only the children that run a job enter its directory and error
// file; the command's process keeps its own.
struct QvccPlan {
    bool compileOnly = false;
    bool verbose = false;
    const char *output = nullptr;
    std::string outputPath;
    std::vector<std::string> link; // the link run's words but the link files
    bool linkFileArg = false;      // each file's run names its link file
    std::vector<FileJob> jobs;
};

static FileJob planFile(QvccDriver &q, const char *operand, const std::string &results)
{
    FileJob job;
    job.operand = operand;
    std::string ext;
    std::string stem = operandStem(job.operand, &ext);
    job.linkOnly = ext.empty() || ext[1] == 'k' || ext.compare(1, 2, "qv") == 0;
    job.shown = job.linkOnly ? stem : qvcc_resultStem(job.operand, results, q.startdir);
    size_t slash = job.operand.rfind('/');
    std::string base = slash == std::string::npos ? stem : stem.substr(slash + 1);
    if (slash != std::string::npos) {
        job.dir = stem.substr(0, slash);
        if (job.dir.empty())
            job.dir = "/";
    }
    job.fname = base + ext;
    job.symfile = base + ".qvs";
    job.errfile = base + ".qve";
    if (!results.empty()) {
        std::string at = fromStartdir(q, job.shown.c_str());
        job.symfile = at + ".qvs";
        job.errfile = at + ".qve";
        job.linkfile = at + ".k";
    }
    return job;
}

// The directory a job is checked in, opened (for its children to enter)
// and as an absolute path.
static int openJobDir(QvccDriver &q, const FileJob &job, std::string &path)
{
    if (job.dir.empty()) {
        path = q.startdir;
        return -1;
    }
    int fd = open(job.dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    char *real = fd >= 0 && access(job.dir.c_str(), X_OK) == 0 ? realpath(job.dir.c_str(), nullptr) : nullptr;
    if (real == nullptr) {
        if (fd >= 0)
            close(fd);
        qvccerr(q, 2, "cannot chdir into '%s'", job.dir.c_str());
    }
    path = real;
    std::free(real);
    return fd;
}

// Runs one job: the checker, the post-check program and the post-scanner,
// each in a child in the file's directory with standard error in its error
// file. Answers the job's part of the combined status.
static int runJob(QvccDriver &q, const FileJob &job, const QvccPlan &plan, int argc, const char *const *argv, int firstOperand,
                  std::vector<std::string> &linkFiles)
{
    int status = 0;
    struct stat st;
    if (stat(job.operand.c_str(), &st) != 0)
        qvccerr(q, 2, "cannot find input file '%s'", job.operand.c_str());
    if (!plan.compileOnly)
        linkFiles.push_back(job.shown + ".k");
    if (job.linkOnly)
        return 0;
    if (!job.linkfile.empty() && !makeParents(fromStartdir(q, job.shown.c_str())))
        qvccerr(q, 2, "cannot create the results directory of '%s': %s", (job.shown + ".qve").c_str(),
                std::strerror(errno));

    std::string dirPath;
    Descriptor dir, err;
    dir.reset(openJobDir(q, job, dirPath));
    std::vector<std::string> words = q.nargv;
    words[1] = dumpulm + job.symfile;
    std::string inputFile = dirPath + (dirPath.back() == '/' ? "" : "/") + job.fname;
    err.reset(openErrorFile(q, dir.fd, job.errfile));
    if (plan.linkFileArg) {
        words.push_back("-o");
        words.push_back(job.linkfile);
    }
    words.push_back("-k");
    words.push_back(inputFile);
    if (argc - firstOperand > 1)
        std::fprintf(q.msgs, "%s:\n", inputFile.c_str());

    CheckPlace place{dir.fd, err.fd, q.msgfd};
    int at = dir.fd >= 0 ? dir.fd : AT_FDCWD;
    bool written = true;
    std::vector<char *> exec = execWords(words);
    int code = run_tchk(q, exec.data(), argv + 1, argv + firstOperand, plan.verbose, place, written);
    if (q.check_died) {
        // Nothing of a check cut short is kept: neither half a symbol file
        // nor a link file for the link step to trip on.
        if (!checkDied(code, "the check of '" + job.operand + "'", err.fd))
            written = false;
        unlinkat(at, job.symfile.c_str(), 0);
        std::string linkfile = plan.linkFileArg                             ? job.linkfile
                               : plan.compileOnly && plan.output != nullptr ? plan.outputPath
                                                                            : operandStem(job.fname, nullptr) + ".k";
        unlinkat(at, linkfile.c_str(), 0);
        if (!plan.compileOnly)
            linkFiles.pop_back();
        if (!written)
            writeFailed(q, status, job.shown + ".qve", "", err.fd);
        return status;
    }
    status |= checkerCode(code, written);
    struct stat sst;
    q.scanopts.symbols = fstatat(at, job.symfile.c_str(), &sst, 0) == 0 && sst.st_size > 0;
    if (q.scanopts.symbols)
        status |= run_post_check(q, job.fname.c_str(), job.errfile.c_str(), job.symfile.c_str(), place);
    int scanned = runPostscan(q, job.fname.c_str(), job.symfile.c_str(), place, written);
    status |= scanned;
    if (!written)
        writeFailed(q, status, job.shown + ".qve", "", err.fd);
    // The post-scanner writes the symbol file the checker left none of;
    // with the source readable, its failure is that write's.
    if (scanned != 0 && !q.scanopts.symbols && faccessat(at, job.fname.c_str(), R_OK, 0) == 0)
        writeFailed(q, status, job.shown + ".qvs", "", err.fd);
    return status;
}

// The link step, in the calling directory with standard error in spec.qve.
static int runLink(QvccDriver &q, const QvccPlan &plan, const std::vector<std::string> &linkFiles, const std::string &results)
{
    int status = 0;
    std::string shown = results.empty() ? "spec.qve" : qvcc_resultStem("spec", results, q.startdir) + ".qve";
    std::string errfile = fromStartdir(q, shown.c_str());
    if (!results.empty() && !makeParents(errfile))
        qvccerr(q, 2, "cannot create the results directory of '%s': %s", shown.c_str(), std::strerror(errno));
    Descriptor err;
    err.reset(openErrorFile(q, -1, errfile));
    bool written = true;
    // When every check died there is nothing to link: an empty spec.qve is
    // a clean link, and the checks' failures are said.
    if (!linkFiles.empty()) {
        std::vector<std::string> words = plan.link;
        words.insert(words.end(), linkFiles.begin(), linkFiles.end());
        std::vector<char *> exec = execWords(words);
        int code = run_tchk(q, exec.data(), nullptr, nullptr, plan.verbose, CheckPlace{-1, err.fd, q.msgfd}, written);
        if (q.check_died) {
            if (!checkDied(code, "the link step", err.fd))
                written = false;
        } else {
            status |= checkerCode(code, written);
        }
    }
    if (!written)
        writeFailed(q, status, shown, "", err.fd);
    return status;
}

// The messages' stream for one command, and back to standard output after it.
struct MessagesTo {
    QvccDriver &q;
    MessagesTo(QvccDriver &driver, int fd) : q(driver)
    {
        if (fd < 0 || fd == 1)
            return;
        std::fflush(stdout);
        FILE *f = fd == 2 ? stderr : fdopen(dup(fd), "w");
        if (f == nullptr)
            return;
        q.msgs = f;
        q.msgfd = fd;
    }
    MessagesTo(const MessagesTo &) = delete;
    MessagesTo &operator=(const MessagesTo &) = delete;
    ~MessagesTo()
    {
        std::fflush(q.msgs);
        if (q.msgs != stdout && q.msgs != stderr)
            std::fclose(q.msgs);
        q.msgs = stdout;
        q.msgfd = 1;
    }
};

int qvcc_scan(QvccDriver &q, const char *, int argc, const char *const *argv, const char *resultsDir, bool keepGoing,
              int messages)
{
    int status = 0;
    MessagesTo to(q, messages);
    q.keep_going = keepGoing;
    q.scanopts.check_codeset = 0;
    q.scanopts.check_filedes = 0;
    q.scanopts.symbols = 0;
    postscanDialect(q.scanopts, defaultDialect);
    bool notAnsi = false;
    q.post_check.clear();
    q.have_post_check = false;
    q.link_all = false;
    QvccPlan plan;
    std::string results = resultsDir != nullptr ? resultsDir : "";

    std::setlocale(LC_ALL, "");
    qv_invariantinit();

    if (setenv("TCCDIR", q.tccdir.c_str(), 1) != 0)
        qvccerr(q, 2, "out of memory for environment");
    q.tchk_buffer = q.tccdir + "/" + platform + "/bin/tchk";

    q.nargv.clear();
    addarg(q, q.tchk_buffer);
    addarg(q, dumpulm); // each file's run names its symbol file here
    addarg(q, "-Wc,-E0");
    addarg(q, "-im");
    addarg(q, "-H");

    q.startdir = currentDir(q);

    // A parser of this command's own: its results are no one else's.
    GetoptState g;
    g.messages = q.msgs;
    int c;
    while ((c = qvcc_getopt(argc, argv, optchr, optstr, &g)) != -1) {
        struct stat st;
        switch (c) {
        case '*':
            if (g.qvcc_optstr[0] == 'v') {
                plan.verbose = true;
                addarg(q, "-vb");
                addarg(q, "-keep_errors");
            } else {
                notAnsi = notAnsi || std::strcmp(g.qvcc_optstr, "not_ansi") == 0;
                addstr(q, g.qvcc_optstr);
            }
            break;
        case '+':
            if (g.qvcc_optstr[0] == 'i')
                includeWord(q, g.qvcc_optstr, g.qvcc_optarg);
            else
                addstrarg(q, g.qvcc_optstr, g.qvcc_optarg);
            break;
        case 'A':
        case 'B':
        case 'D':
        case 'U':
            addoptarg(q, c, g.qvcc_optarg);
            break;
        case 'C':
        case 'w':
            addopt(q, c);
            break;
        case 'I':
            if (stat(g.qvcc_optarg, &st) != 0)
                qvccerr(q, 1, "cannot find directory '%s'", g.qvcc_optarg);
            else if (!S_ISDIR(st.st_mode))
                qvccerr(q, 1, "'%s' is not a directory", g.qvcc_optarg);
            addoptpath(q, 'I', g.qvcc_optarg);
            break;
        case 'e':
        case 'f':
            if (stat(g.qvcc_optarg, &st) != 0)
                qvccerr(q, 2, "unable to access '%s'", g.qvcc_optarg);
            addoptpath(q, c, g.qvcc_optarg);
            break;
        case 'X':
            compilationMode(q, g.qvcc_optarg);
            break;
        case 'Y':
            if (!isValidEnv(q, g.qvcc_optarg))
                qvccerr(q, 2, "invalid API spec.: '%s'", g.qvcc_optarg);
            addoptarg(q, 'Y', g.qvcc_optarg);
            break;
        case 'c':
            plan.compileOnly = true;
            break;
        case 'o':
            plan.output = g.qvcc_optarg;
            break;
        default:
            break;
        }
    }

    // The checker's front end takes -not_ansi as gnu89 whatever the mode.
    if (notAnsi)
        postscanDialect(q.scanopts, defaultDialect);

    int firstOperand = g.qvcc_optind < argc ? g.qvcc_optind : argc;
    int nfiles = argc - firstOperand;
    if (nfiles <= 0) {
        status |= usage(q);
        return status;
    }

    plan.outputPath = plan.output != nullptr ? fromStartdir(q, plan.output) : "";
    if (plan.compileOnly) {
        if (plan.output != nullptr) {
            if (nfiles > 1)
                qvccerr(q, 2, "cannot specify output destination for multiple compilation modules");
            addarg(q, "-o");
            addarg(q, plan.outputPath);
        }
    } else {
        plan.link = {q.tchk_buffer, "-im"};
        if (plan.output != nullptr) {
            plan.link.push_back("-o");
            plan.link.push_back(plan.outputPath);
        }
        if (plan.verbose)
            plan.link.push_back("-vb");
        if (q.link_all)
            plan.link.push_back("-link_all");
    }
    // With a results directory, each file's link file goes there too, unless
    // the one file of a compile-only run has an output name of its own.
    plan.linkFileArg = !results.empty() && !(plan.compileOnly && plan.output != nullptr);
    for (int i = firstOperand; i < argc; ++i)
        plan.jobs.push_back(planFile(q, argv[i], results));

    std::vector<std::string> linkFiles;
    for (const FileJob &job : plan.jobs)
        status |= runJob(q, job, plan, argc, argv, firstOperand, linkFiles);
    if (!plan.compileOnly)
        status |= runLink(q, plan, linkFiles, results);
    std::fflush(stdout);
    return status;
}
