// The checker that stays loaded: the server in tchk and the driver's client.
#include "forkserver.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

extern char **environ;

namespace {

const char serverVariable[] = "QV_TCHK_SERVER";
const char memoryVariable[] = "QV_CHECK_MEMORY";

// How often a check's resident size is looked at: runaway growth (a few
// hundred MB a second) overshoots a limit by little, and the look is cheap.
const int watchMillis = 50;

// What a request carries beside its strings: the umask, which of
// descriptors 0 to 2 are open, and the counts of the strings that follow.
// The descriptors travel as rights: the current directory first, then the
// open ones of 0 to 2 in order.
struct RequestHead {
    uint32_t mask;
    uint32_t stdOpen;
    uint32_t argc;
    uint32_t envc;
};

// What the server answers.
enum AnswerKind : int32_t {
    AnswerStatus,     // value: the check's wait status
    AnswerExecFailed, // the server could not be started; value: errno
    AnswerNotRun,     // the server could not fork; nothing ran
    AnswerServing,    // sent once, as the server begins: it watches its checks
};

struct Answer {
    int32_t kind;
    int32_t value;
};

const int maxRights = 4;

bool sendAnswer(int sock, AnswerKind kind, int value)
{
    Answer a{kind, value};
    ssize_t n;
    do
        n = send(sock, &a, sizeof a, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(sizeof a);
}

// Answers 1 with an answer, 0 at the end of the stream, -1 on an error.
int receiveAnswer(int sock, Answer &a)
{
    ssize_t n;
    do
        n = recv(sock, &a, sizeof a, 0);
    while (n < 0 && errno == EINTR);
    if (n == static_cast<ssize_t>(sizeof a))
        return 1;
    return n == 0 ? 0 : -1;
}

// The wait status of a child; when it cannot be had, that of a checker
// that failed (exit status 2), never a success.
int waitFor(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return 2 << 8;
    return status;
}

// Whether pid holds more than limit bytes of memory.
bool overLimit(pid_t pid, long long limit)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/statm", static_cast<int>(pid));
    FILE *f = std::fopen(path, "r");
    if (f == nullptr)
        return false;
    long long size = 0, resident = 0;
    int got = std::fscanf(f, "%lld %lld", &size, &resident);
    std::fclose(f);
    return got == 2 && resident * sysconf(_SC_PAGESIZE) > limit;
}

// Waits up to watchMillis for fd to become readable (or closed); true when it did.
bool readableSoon(int fd)
{
    pollfd p{fd, POLLIN, 0};
    int r = poll(&p, 1, watchMillis);
    return r > 0 || (r < 0 && errno != EINTR);
}

// Until fd is readable: a check that goes over limit is killed (once). True
// when it was.
bool watchUntil(int fd, pid_t pid, long long limit)
{
    bool killed = false;
    while (!readableSoon(fd))
        if (!killed && overLimit(pid, limit)) {
            kill(pid, SIGKILL);
            killed = true;
        }
    return killed;
}

// --- the server ------------------------------------------------------------

// A check that ends through exit() answers its own exit code, on a channel
// of its own, before the kernel takes its memory down: that takes longer
// than many a check's own work after the front end, and the server can fork
// the next check meanwhile. The rest of the exit (destructors of objects
// that live for the whole process) only frees memory, and is skipped, so
// that nothing is written after the answer. A check that ends otherwise (a
// signal, _exit, an exec) leaves the channel unanswered and is waited for.
struct Request;

// What a check's process answers through as it exits, and the request it
// runs: made in that process for the rest of its life, and held there by
// its exit handler.
struct CheckExit {
    int channel = -1;
    pid_t answerer = -1;        // a child of the check's that exits does not answer
    Request *request = nullptr; // the check's arguments and environment point into it
};

void answerAtExit(int code, void *arg)
{
    const CheckExit *e = static_cast<const CheckExit *>(arg);
    if (e->channel < 0 || getpid() != e->answerer)
        return;
    std::fflush(nullptr);
    int32_t value = code;
    send(e->channel, &value, sizeof value, MSG_NOSIGNAL);
    _exit(code);
}

// A check, forked: pid 0 in the child, as fork().
struct Check {
    pid_t pid = -1;
    int channel = -1;          // the server's end
    CheckExit *exit = nullptr; // in the check's process: its exit record
};

Check forkCheck()
{
    int ch[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ch) != 0)
        ch[0] = ch[1] = -1;
    Check c;
    c.pid = fork();
    if (c.pid == 0) {
        c.exit = new CheckExit;
        if (ch[0] >= 0) {
            close(ch[0]);
            c.exit->channel = ch[1];
            c.exit->answerer = getpid();
        }
        on_exit(answerAtExit, c.exit);
        return c;
    }
    int forkError = errno;
    if (ch[1] >= 0)
        close(ch[1]);
    if (c.pid > 0)
        c.channel = ch[0];
    else if (ch[0] >= 0)
        close(ch[0]);
    errno = forkError;
    return c;
}

// The server's state: the driver's socket, and the checks that answered
// and are still ending, reaped as they go and all of them before the
// server ends, so that no check outlives it.
struct Server {
    int sock = -1;
    std::vector<pid_t> ending;
};

void reapEnding(Server &server, bool all)
{
    std::vector<pid_t> &ending = server.ending;
    for (size_t i = 0; i < ending.size();) {
        pid_t r;
        do
            r = waitpid(ending[i], nullptr, all ? 0 : WNOHANG);
        while (r < 0 && errno == EINTR);
        if (r == 0) {
            ++i;
            continue;
        }
        ending[i] = ending.back();
        ending.pop_back();
    }
}

// The wait status of a check: its answer, or what waiting for it gives;
// with CheckOverMemory when it went over limit (0: none) and was killed.
int checkStatus(Server &server, const Check &c, long long limit)
{
    int32_t code = 0;
    ssize_t n = -1;
    if (c.channel < 0) {
        int status = 2 << 8;
        waitWatched(c.pid, limit, status);
        return status;
    }
    // The channel ends with the check (or answers first).
    if (limit > 0 && watchUntil(c.channel, c.pid, limit)) {
        close(c.channel);
        return waitFor(c.pid) | CheckOverMemory;
    }
    do
        n = recv(c.channel, &code, sizeof code, 0);
    while (n < 0 && errno == EINTR);
    close(c.channel);
    if (n != static_cast<ssize_t>(sizeof code))
        return waitFor(c.pid);
    server.ending.push_back(c.pid);
    return (code & 0xff) << 8;
}

[[noreturn]] void endServer(Server &server)
{
    reapEnding(server, true);
    _exit(0);
}

struct Request {
    RequestHead head{};
    std::vector<char> text;
    std::vector<char *> argv, envp;
    int fds[maxRights] = {-1, -1, -1, -1};
    int nfds = 0;
};

void closeRights(Request &r)
{
    for (int i = 0; i < r.nfds; ++i)
        close(r.fds[i]);
    r.nfds = 0;
}

// Splits count strings off the text from pos; false when they run over.
bool takeStrings(std::vector<char> &text, size_t &pos, uint32_t count, std::vector<char *> &out)
{
    out.clear();
    for (uint32_t i = 0; i < count; ++i) {
        if (pos >= text.size())
            return false;
        void *end = std::memchr(text.data() + pos, '\0', text.size() - pos);
        if (end == nullptr)
            return false;
        out.push_back(text.data() + pos);
        pos = static_cast<char *>(end) - text.data() + 1;
    }
    out.push_back(nullptr);
    return true;
}

// Waits for the next request. False when the driver has gone, or sent what
// is no request.
bool receiveRequest(int sock, Request &r)
{
    ssize_t size;
    do
        size = recv(sock, nullptr, 0, MSG_PEEK | MSG_TRUNC);
    while (size < 0 && errno == EINTR);
    if (size < static_cast<ssize_t>(sizeof r.head))
        return false;
    r.text.assign(static_cast<size_t>(size), '\0');
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * maxRights)];
    iovec iov{r.text.data(), r.text.size()};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n;
    do
        n = recvmsg(sock, &msg, MSG_CMSG_CLOEXEC);
    while (n < 0 && errno == EINTR);
    if (n != size)
        return false;
    for (cmsghdr *c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS)
            continue;
        int count = static_cast<int>((c->cmsg_len - CMSG_LEN(0)) / sizeof(int));
        for (int i = 0; i < count; ++i) {
            int fd;
            std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
            if (r.nfds < maxRights)
                r.fds[r.nfds++] = fd;
            else
                close(fd);
        }
    }
    std::memcpy(&r.head, r.text.data(), sizeof r.head);
    int expected = 1 + __builtin_popcount(r.head.stdOpen & 7u);
    size_t pos = sizeof r.head;
    if ((msg.msg_flags & MSG_CTRUNC) != 0 || r.nfds != expected || r.head.argc == 0 ||
        !takeStrings(r.text, pos, r.head.argc, r.argv) || !takeStrings(r.text, pos, r.head.envc, r.envp)) {
        closeRights(r);
        return false;
    }
    return true;
}

// In the child: the process becomes what an exec by the driver would have
// made of it.
void enterRequest(Request &r)
{
    int next = 1;
    for (int fd = 0; fd < 3; ++fd) {
        if ((r.head.stdOpen & (1u << fd)) == 0) {
            close(fd);
            continue;
        }
        if (dup2(r.fds[next++], fd) < 0)
            _exit(127);
    }
    if (fchdir(r.fds[0]) != 0)
        _exit(127);
    closeRights(r);
    umask(static_cast<mode_t>(r.head.mask));
    environ = r.envp.data();
}

// Passes a request on to a spare as the driver sent it.
bool forward(int to, Request &r)
{
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * maxRights)] = {};
    iovec iov{r.text.data(), r.text.size()};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = CMSG_SPACE(sizeof(int) * r.nfds);
    cmsghdr *c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int) * r.nfds);
    std::memcpy(CMSG_DATA(c), r.fds, sizeof(int) * r.nfds);
    ssize_t n;
    do
        n = sendmsg(to, &msg, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(r.text.size());
}

// The next check, forked while the current one runs, so that the fork of
// the server (2 ms, and more as the server grows) is off the driver's path.
// It waits for its request, which the server passes on whole, and ends
// when the server goes without one.
struct Spare {
    Check check;
    int requests = -1; // the server's end of the spare's request channel
};

// Answers the spare; in the spare (check.pid 0), only once its request is
// in r. Running is the answer channel of the check now running, which the
// spare closes: it is no business of the spare's.
Spare forkSpare(Server &server, int running, Request *&r)
{
    int sock = server.sock;
    Spare s;
    int rq[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, rq) != 0)
        return s;
    s.check = forkCheck();
    if (s.check.pid == 0) {
        close(rq[0]);
        close(sock);
        if (running >= 0)
            close(running);
        // Told once it holds the driver's socket no more: until then a
        // server that died would seem to the driver to be there still.
        char ready = 1;
        if (send(rq[1], &ready, 1, MSG_NOSIGNAL) != 1)
            _exit(0);
        r = new Request;
        if (!receiveRequest(rq[1], *r))
            _exit(0);
        close(rq[1]);
        return s;
    }
    close(rq[1]);
    char ready = 0;
    ssize_t n = -1;
    if (s.check.pid > 0) {
        do
            n = recv(rq[0], &ready, 1, 0);
        while (n < 0 && errno == EINTR);
    }
    if (s.check.pid < 0) {
        close(rq[0]);
    } else if (n != 1) {
        // Gone before it was ready: reaped with the checks that end.
        close(rq[0]);
        server.ending.push_back(s.check.pid);
        s = Spare();
    } else {
        s.requests = rq[0];
    }
    return s;
}

// A spare not wanted: closing its channel ends it, and it is reaped with
// the checks that are ending.
void dropSpare(Server &server, Spare &s)
{
    if (s.check.pid <= 0)
        return;
    close(s.requests);
    close(s.check.channel);
    server.ending.push_back(s.check.pid);
    s = Spare();
}

// Returns only in a child, with its check's arguments.
void serve(Server &server, int &argc, char **&argv, const Check &first)
{
    int sock = server.sock;
    // The server keeps no file of the driver's open: a pipe the driver's
    // reader waits on must end with the checks.
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        for (int fd = 0; fd < 3; ++fd)
            dup2(null, fd);
        if (null > 2)
            close(null);
    }
    // The child keeps its request for good, with its exit record: its
    // arguments and environment point into it.
    Request *r = nullptr;
    auto enter = [&](const Check &c, Request *req) {
        c.exit->request = req;
        enterRequest(*req);
        argc = static_cast<int>(req->head.argc);
        argv = req->argv.data();
    };
    Spare spare = forkSpare(server, first.channel, r);
    if (spare.check.pid == 0)
        return enter(spare.check, r);
    if (!sendAnswer(sock, AnswerStatus, checkStatus(server, first, checkMemoryLimit(environ)))) {
        dropSpare(server, spare);
        endServer(server);
    }
    for (;;) {
        r = new Request;
        if (!receiveRequest(sock, *r)) {
            dropSpare(server, spare);
            endServer(server);
        }
        reapEnding(server, false);
        Check c;
        if (spare.check.pid > 0 && forward(spare.requests, *r)) {
            c = spare.check;
            close(spare.requests);
            spare = Spare();
        } else {
            // No spare to take it (it could not be forked, or has gone):
            // forked as it comes.
            dropSpare(server, spare);
            c = forkCheck();
            if (c.pid == 0) {
                close(sock);
                return enter(c, r);
            }
        }
        int forkError = errno;
        long long limit = checkMemoryLimit(r->envp.data());
        closeRights(*r);
        delete r;
        if (c.pid > 0) {
            spare = forkSpare(server, c.channel, r);
            if (spare.check.pid == 0)
                return enter(spare.check, r);
        }
        bool sent = c.pid < 0 ? sendAnswer(sock, AnswerNotRun, forkError)
                              : sendAnswer(sock, AnswerStatus, checkStatus(server, c, limit));
        if (!sent) {
            dropSpare(server, spare);
            endServer(server);
        }
    }
}

// --- the driver's side ----------------------------------------------------------

void forget(CheckServer &server)
{
    if (server.sock >= 0)
        close(server.sock);
    server.sock = -1;
    server.pid = -1;
    server.owner = -1;
    server.program.clear();
}

bool programFile(const char *path, ProgramFile &f)
{
    struct stat st;
    if (stat(path, &st) != 0)
        return false;
    f.dev = st.st_dev;
    f.ino = st.st_ino;
    f.size = st.st_size;
    f.mtime = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

ServerRun startServer(CheckServer &server, char *const *argv, const ProgramFile &file, int &status,
                      const CheckPlace &place)
{
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0)
        return ServerNotRun;
    // Everything the child needs is made before the fork: the driver may
    // have threads.
    std::string entry = std::string(serverVariable) + "=" + std::to_string(sv[1]);
    std::vector<char *> envp;
    for (char **e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, serverVariable, sizeof serverVariable - 1) != 0 ||
            (*e)[sizeof serverVariable - 1] != '=')
            envp.push_back(*e);
    envp.push_back(&entry[0]);
    envp.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        close(sv[0]);
        close(sv[1]);
        return ServerNotRun;
    }
    if (pid == 0) {
        fcntl(sv[1], F_SETFD, 0);
        // The first check runs in the server's own process, which serves
        // from then on with standard error on /dev/null.
        // Standard output first: it may be the driver's standard error.
        if ((place.out >= 0 && place.out != 1 && dup2(place.out, 1) < 0) ||
            (place.dir >= 0 && fchdir(place.dir) != 0) || (place.err >= 0 && dup2(place.err, 2) < 0)) {
            sendAnswer(sv[1], AnswerExecFailed, errno);
            _exit(127);
        }
        execve(argv[0], argv, envp.data());
        sendAnswer(sv[1], AnswerExecFailed, errno);
        _exit(127);
    }
    close(sv[1]);
    // A plain program runs its check before the socket ends: it is watched
    // as a check. A server says so at once, and watches its checks itself.
    long long limit = checkMemoryLimit(envp.data());
    bool killed = limit > 0 && watchUntil(sv[0], pid, limit);
    Answer a{};
    int got = killed ? 0 : receiveAnswer(sv[0], a);
    if (got == 1 && a.kind == AnswerServing)
        got = receiveAnswer(sv[0], a);
    if (got == 1 && a.kind == AnswerStatus) {
        server.program = argv[0];
        server.file = file;
        server.owner = getpid();
        server.pid = pid;
        server.sock = sv[0];
        status = a.value;
        return ServerRan;
    }
    // A plain program has run and ended (or the program could not be
    // started): from now on it is started directly.
    close(sv[0]);
    int plain = waitFor(pid) | (killed ? CheckOverMemory : 0);
    server.refused = argv[0];
    server.refusedFile = file;
    if (got == 1 && a.kind == AnswerExecFailed)
        return ServerNotRun;
    status = plain;
    return ServerRan;
}

ServerRun request(CheckServer &server, char *const *argv, int &status, const CheckPlace &place)
{
    std::vector<char> text(sizeof(RequestHead));
    RequestHead head{};
    mode_t mask = umask(0);
    umask(mask);
    head.mask = mask;
    auto add = [&text](const char *s) { text.insert(text.end(), s, s + std::strlen(s) + 1); };
    for (char *const *a = argv; *a != nullptr; ++a, ++head.argc)
        add(*a);
    for (char **e = environ; *e != nullptr; ++e, ++head.envc)
        add(*e);
    // Descriptors 0 to 2 are looked at before the directory is opened,
    // which would otherwise take a closed one's place.
    int fds[maxRights];
    int nfds = 1;
    for (int fd = 0; fd < 3; ++fd) {
        int given = fd == 2 && place.err >= 0 ? place.err : fd == 1 && place.out >= 0 ? place.out : fd;
        if (fcntl(given, F_GETFD) >= 0) {
            head.stdOpen |= 1u << fd;
            fds[nfds++] = given;
        }
    }
    fds[0] = place.dir >= 0 ? place.dir : open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fds[0] < 0)
        return ServerNotRun;
    std::memcpy(text.data(), &head, sizeof head);
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * maxRights)] = {};
    iovec iov{text.data(), text.size()};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = CMSG_SPACE(sizeof(int) * nfds);
    cmsghdr *c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int) * nfds);
    std::memcpy(CMSG_DATA(c), fds, sizeof(int) * nfds);
    ssize_t n;
    do
        n = sendmsg(server.sock, &msg, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    int sendError = errno;
    if (place.dir < 0)
        close(fds[0]);
    if (n != static_cast<ssize_t>(text.size())) {
        // Too long a request leaves the server as it was; any other failure
        // means it has gone. Either way nothing ran.
        if (n >= 0 || sendError != EMSGSIZE)
            stopServer(server);
        return ServerNotRun;
    }
    Answer a{};
    if (receiveAnswer(server.sock, a) != 1) {
        stopServer(server);
        return ServerLost;
    }
    if (a.kind != AnswerStatus)
        return ServerNotRun;
    status = a.value;
    return ServerRan;
}

} // namespace

long long checkMemoryLimit(char *const *envp)
{
    const size_t len = sizeof memoryVariable - 1;
    for (char *const *e = envp; e != nullptr && *e != nullptr; ++e) {
        if (std::strncmp(*e, memoryVariable, len) != 0 || (*e)[len] != '=')
            continue;
        char *end = nullptr;
        long long limit = std::strtoll(*e + len + 1, &end, 10);
        return end != *e + len + 1 && *end == '\0' && limit > 0 ? limit : 0;
    }
    return 0;
}

int waitWatched(pid_t pid, long long limit, int &status)
{
    if (limit > 0) {
        // A descriptor of the process becomes readable when it ends; without
        // one (an older kernel), short sleeps between looks.
        int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        bool killed = false;
        for (long wait = 1;;) {
            int r = waitpid(pid, &status, WNOHANG);
            if (r == pid)
                break;
            if (r < 0 && errno != EINTR) {
                int e = errno;
                if (fd >= 0)
                    close(fd);
                errno = e;
                return -1;
            }
            if (!killed && overLimit(pid, limit)) {
                kill(pid, SIGKILL);
                killed = true;
            }
            if (fd >= 0) {
                readableSoon(fd);
            } else {
                timespec ts{0, wait * 1000000};
                nanosleep(&ts, nullptr);
                wait = std::min(wait * 2, static_cast<long>(watchMillis));
            }
        }
        if (fd >= 0)
            close(fd);
        if (killed)
            status |= CheckOverMemory;
        return 0;
    }
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return 0;
}

void serveChecks(int &argc, char **&argv)
{
    const char *value = std::getenv(serverVariable);
    if (value == nullptr)
        return;
    char *end = nullptr;
    long fd = std::strtol(value, &end, 10);
    unsetenv(serverVariable);
    if (end == value || *end != '\0' || fd < 3 || fd > 65535 || fcntl(static_cast<int>(fd), F_GETFD) < 0)
        return;
    int sock = static_cast<int>(fd);
    fcntl(sock, F_SETFD, FD_CLOEXEC);
    Check first = forkCheck();
    if (first.pid <= 0) {
        // The first check; or, without a child, this process runs it and
        // the driver takes it for a plain program.
        close(sock);
        return;
    }
    // The server's state lives as long as it serves: it never returns but
    // in a check's process.
    Server server;
    server.sock = sock;
    if (!sendAnswer(sock, AnswerServing, 0)) {
        checkStatus(server, first, 0);
        endServer(server);
    }
    serve(server, argc, argv, first);
}

ServerRun runThroughServer(CheckServer &server, char *const *argv, int &status, const CheckPlace &place)
{
    if (argv == nullptr || argv[0] == nullptr)
        return ServerNotRun;
    // A driver whose children are reaped unasked cannot learn a status
    // from a wait: the direct way says so in its own words.
    struct sigaction child;
    if (sigaction(SIGCHLD, nullptr, &child) == 0 &&
        (child.sa_handler == SIG_IGN || (child.sa_flags & SA_NOCLDWAIT) != 0))
        return ServerNotRun;
    if (server.sock >= 0 && server.owner != getpid())
        forget(server); // a copy of the driver's: not ours to wait for
    ProgramFile file;
    if (!programFile(argv[0], file)) {
        // Started directly, it fails with the driver's own message.
        stopServer(server);
        return ServerNotRun;
    }
    if (server.sock >= 0 && (server.program != argv[0] || !(server.file == file)))
        stopServer(server);
    if (server.sock >= 0)
        return request(server, argv, status, place);
    if (server.refused == argv[0] && server.refusedFile == file)
        return ServerNotRun;
    return startServer(server, argv, file, status, place);
}

void stopServer(CheckServer &server)
{
    pid_t pid = server.sock >= 0 && server.owner == getpid() ? server.pid : -1;
    forget(server);
    if (pid > 0)
        waitFor(pid);
}
