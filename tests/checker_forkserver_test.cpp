// The checker that stays loaded, from the driver's side: every check must
// see what a child started by exec would see (directory, umask, environment,
// arguments, descriptors), its wait status must come back whole, and a
// program that does not serve, a missing one or a server that dies must
// leave the driver able to run its checks directly.
#include "forkserver.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path &p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The probe's report: key=value lines, arguments collected in order.
struct Seen {
    std::map<std::string, std::string> values;
    std::vector<std::string> args;
    long pid = 0, ppid = 0;
};

Seen parse(const std::string &text)
{
    Seen s;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (std::sscanf(line.c_str(), "pid=%ld ppid=%ld", &s.pid, &s.ppid) == 2)
            continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        if (line.compare(0, eq, "arg") == 0)
            s.args.push_back(line.substr(eq + 1));
        else
            s.values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return s;
}

class ForkServer : public ::testing::Test {
protected:
    fs::path top;
    CheckServer server;
    int savedOut = -1, savedErr = -1;

    void SetUp() override
    {
        std::string tmpl = (fs::path(testing::TempDir()) / "forkserverXXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        top = tmpl;
        savedOut = dup(1);
        savedErr = dup(2);
    }

    void TearDown() override
    {
        stopServer(server);
        fs::remove_all(top);
        close(savedOut);
        close(savedErr);
    }

    // One check with standard output and error in files of dir; answers
    // what runThroughServer answered and leaves the outputs in out and err.
    ServerRun check(const std::vector<std::string> &words, const fs::path &dir, int &status, std::string &out,
                    std::string &err, const char *program = QV_FORKSERVER_PROBE)
    {
        fs::create_directories(dir);
        std::vector<std::string> w{program};
        w.insert(w.end(), words.begin(), words.end());
        std::vector<char *> argv;
        for (std::string &s : w)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        fs::path oldcwd = fs::current_path();
        fs::current_path(dir);
        std::fflush(stdout);
        std::fflush(stderr);
        int o = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(o, 1);
        dup2(e, 2);
        close(o);
        close(e);
        ServerRun r = runThroughServer(server, argv.data(), status);
        dup2(savedOut, 1);
        dup2(savedErr, 2);
        fs::current_path(oldcwd);
        out = readFile(dir / "out.txt");
        err = readFile(dir / "err.txt");
        return r;
    }
};

TEST_F(ForkServer, ChecksSeeWhatAnExecWouldPassOn)
{
    struct Case {
        const char *dir;
        mode_t mask;
        const char *var; // nullptr: unset
        std::vector<std::string> words;
        int code;
    };
    const Case cases[] = {
        {"one", 022, "first", {"0", "-k", "a b.c"}, 0},
        {"two/deeper", 077, nullptr, {"3", ""}, 3},
        {"three", 002, "with = and\nnewline", {"1", "$x", "[y]"}, 1},
    };
    long serverPid = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dir);
        mode_t old = umask(c.mask);
        if (c.var != nullptr)
            setenv("PROBE_VAR", c.var, 1);
        else
            unsetenv("PROBE_VAR");
        int status = -1;
        std::string out, err;
        ServerRun r = check(c.words, top / c.dir, status, out, err);
        umask(old);
        ASSERT_EQ(r, ServerRan);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.code);
        Seen s = parse(out);
        EXPECT_EQ(s.values["cwd"], fs::canonical(top / c.dir).string());
        char mask[8];
        std::snprintf(mask, sizeof mask, "%03o", static_cast<unsigned>(c.mask));
        EXPECT_EQ(s.values["umask"], mask);
        EXPECT_EQ(s.values["server"], "unset");
        EXPECT_EQ(s.values["fd0"], "open");
        EXPECT_EQ(s.args, c.words);
        std::string var = c.var == nullptr ? "(unset)" : c.var;
        EXPECT_EQ(s.values["var"], var.substr(0, var.find('\n')));
        EXPECT_EQ(err, "probe diagnostic\n");
        // Every check is a child of the one server, which stays.
        EXPECT_EQ(s.ppid, server.pid);
        if (serverPid == 0)
            serverPid = server.pid;
        EXPECT_EQ(server.pid, serverPid);
        EXPECT_NE(s.pid, server.pid);
    }
    unsetenv("PROBE_VAR");
}

TEST_F(ForkServer, SignalsAndClosedDescriptorsComeThrough)
{
    int status = -1;
    std::string out, err;
    ASSERT_EQ(check({"0"}, top / "a", status, out, err), ServerRan);
    ASSERT_EQ(check({"signal"}, top / "b", status, out, err), ServerRan);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);

    int saved = dup(0);
    close(0);
    ServerRun r = check({"5"}, top / "c", status, out, err);
    dup2(saved, 0);
    close(saved);
    ASSERT_EQ(r, ServerRan);
    EXPECT_EQ(WEXITSTATUS(status), 5);
    EXPECT_EQ(parse(out).values["fd0"], "closed");
}

// A check over the memory limit of its environment is killed and says so,
// whether it is served, runs as the first check or is a child of the
// driver's own; one under it is not touched, and the server stays.
TEST_F(ForkServer, ChecksOverTheMemoryLimitAreStopped)
{
    setenv("QV_CHECK_MEMORY", "33554432", 1);
    int status = -1;
    std::string out, err;
    pid_t serverPid = -1;
    for (const char *first : {"grow", "0", "grow"}) {
        ASSERT_EQ(check({first}, top / "a", status, out, err), ServerRan);
        bool grow = std::strcmp(first, "grow") == 0;
        EXPECT_EQ((status & CheckOverMemory) != 0, grow) << first;
        EXPECT_EQ(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL, grow) << first;
        // The server, which watched its check, is not taken for it.
        if (serverPid < 0)
            serverPid = server.pid;
        EXPECT_GT(server.pid, 0);
        EXPECT_EQ(server.pid, serverPid);
    }
    pid_t pid = fork();
    if (pid == 0) {
        execl(QV_FORKSERVER_PROBE, QV_FORKSERVER_PROBE, "grow", (char *)nullptr);
        _exit(127);
    }
    status = -1;
    ASSERT_EQ(waitWatched(pid, checkMemoryLimit(environ), status), 0);
    EXPECT_NE(status & CheckOverMemory, 0);
    unsetenv("QV_CHECK_MEMORY");
    EXPECT_EQ(checkMemoryLimit(environ), 0);
}

// A check answers its own exit code as it exits; what it wrote is complete
// by then, a child of its that exits does not answer for it, and none of
// the checks outlives the server.
TEST_F(ForkServer, ChecksAnswerAsTheyExitAndEndWithTheServer)
{
    int status = -1;
    std::string out, err;
    std::vector<long> pids;
    ASSERT_EQ(check({"bulk"}, top / "a", status, out, err), ServerRan);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string bulk = out.substr(out.rfind('\n') + 1);
    EXPECT_EQ(bulk.size(), 1023u * 1024);
    EXPECT_EQ(bulk.find_first_not_of('x'), std::string::npos);
    pids.push_back(parse(out).pid);
    ASSERT_EQ(check({"forkexit"}, top / "b", status, out, err), ServerRan);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    pids.push_back(parse(out).pid);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(check({std::to_string(10 + i)}, top / "c", status, out, err), ServerRan);
        EXPECT_EQ(WEXITSTATUS(status), 10 + i);
        pids.push_back(parse(out).pid);
    }
    stopServer(server);
    for (long pid : pids) {
        errno = 0;
        EXPECT_EQ(kill(static_cast<pid_t>(pid), 0), -1) << pid;
        EXPECT_EQ(errno, ESRCH) << pid;
    }
}

// Between checks the server keeps the next one forked ahead; when that one
// is gone, the check is forked as it comes.
TEST_F(ForkServer, AForkedAheadCheckThatIsGoneIsStoodInFor)
{
    int status = -1;
    std::string out, err;
    ASSERT_EQ(check({"0"}, top / "a", status, out, err), ServerRan);
    for (int round = 0; round < 2; ++round) {
        std::string list = readFile("/proc/" + std::to_string(server.pid) + "/task/" +
                                    std::to_string(server.pid) + "/children");
        std::istringstream children(list);
        std::vector<long> killed;
        for (long pid; children >> pid;) {
            kill(static_cast<pid_t>(pid), SIGKILL);
            killed.push_back(pid);
        }
        EXPECT_GE(killed.size(), 1u) << round;
        // Gone for good: a zombie of the server's, or reaped.
        for (long pid : killed)
            for (int i = 0; i < 2000; ++i) {
                std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
                size_t paren = stat.rfind(')');
                if (paren == std::string::npos || stat.compare(paren + 2, 1, "Z") == 0)
                    break;
                usleep(1000);
            }
        ASSERT_EQ(check({std::to_string(20 + round)}, top / "b", status, out, err), ServerRan);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 20 + round);
        EXPECT_EQ(parse(out).ppid, server.pid);
        EXPECT_EQ(err, "probe diagnostic\n");
    }
}

TEST_F(ForkServer, APlainProgramRunsOnceAndIsThenLeftToTheDriver)
{
    fs::path script = top / "plain.sh";
    std::ofstream(script) << "#!/bin/sh\necho \"plain $*\"\nexit 4\n";
    fs::permissions(script, fs::perms::owner_all);
    int status = -1;
    std::string out, err;
    ASSERT_EQ(check({"x"}, top / "p", status, out, err, script.c_str()), ServerRan);
    EXPECT_EQ(WEXITSTATUS(status), 4);
    EXPECT_EQ(out, "plain x\n");
    EXPECT_EQ(server.sock, -1);
    EXPECT_EQ(check({"y"}, top / "p", status, out, err, script.c_str()), ServerNotRun);
    EXPECT_EQ(out, "");

    // A program that cannot be started runs nothing and leaves no child.
    std::string missing = (top / "missing").string();
    EXPECT_EQ(check({"z"}, top / "p", status, out, err, missing.c_str()), ServerNotRun);
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST_F(ForkServer, AServerThatDiesIsReplaced)
{
    int status = -1;
    std::string out, err;
    ASSERT_EQ(check({"0"}, top / "a", status, out, err), ServerRan);
    pid_t first = server.pid;
    // Between checks: the next request finds no server and nothing runs.
    kill(first, SIGKILL);
    waitpid(first, nullptr, 0);
    server.pid = -1;
    EXPECT_EQ(check({"0"}, top / "b", status, out, err), ServerNotRun);
    EXPECT_EQ(out, "");
    ASSERT_EQ(check({"2"}, top / "c", status, out, err), ServerRan);
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_NE(server.pid, first);
    // During a check: the driver is told the check was lost.
    EXPECT_EQ(check({"killserver"}, top / "d", status, out, err), ServerLost);
    EXPECT_EQ(server.sock, -1);
}

TEST_F(ForkServer, ARebuiltProgramAndAForkedDriverGetServersOfTheirOwn)
{
    fs::path probe = top / "probe";
    fs::copy_file(QV_FORKSERVER_PROBE, probe);
    int status = -1;
    std::string out, err;
    ASSERT_EQ(check({"0"}, top / "a", status, out, err, probe.c_str()), ServerRan);
    pid_t first = server.pid;
    ASSERT_EQ(check({"0"}, top / "a", status, out, err, probe.c_str()), ServerRan);
    EXPECT_EQ(server.pid, first);
    fs::last_write_time(probe, fs::last_write_time(probe) + std::chrono::seconds(10));
    ASSERT_EQ(check({"0"}, top / "a", status, out, err, probe.c_str()), ServerRan);
    EXPECT_NE(server.pid, first);
    EXPECT_EQ(parse(out).ppid, server.pid);

    // The copy's checks run beside the driver's, through a server of its
    // own; the driver's server answers the driver alone.
    pid_t ours = server.pid;
    int pipefd[2];
    ASSERT_EQ(pipe(pipefd), 0);
    pid_t copy = fork();
    ASSERT_GE(copy, 0);
    if (copy == 0) {
        close(pipefd[0]);
        int st = -1;
        std::string o, e;
        bool good = check({"6"}, top / "copy", st, o, e, probe.c_str()) == ServerRan && WIFEXITED(st) &&
                    WEXITSTATUS(st) == 6 && parse(o).ppid == server.pid && server.pid != ours;
        stopServer(server);
        char c = good ? 'y' : 'n';
        if (write(pipefd[1], &c, 1) != 1)
            _exit(2);
        _exit(0);
    }
    close(pipefd[1]);
    char c = 0;
    ASSERT_EQ(read(pipefd[0], &c, 1), 1);
    close(pipefd[0]);
    waitpid(copy, nullptr, 0);
    EXPECT_EQ(c, 'y');
    ASSERT_EQ(check({"7"}, top / "a", status, out, err, probe.c_str()), ServerRan);
    EXPECT_EQ(WEXITSTATUS(status), 7);
    EXPECT_EQ(server.pid, ours);
    EXPECT_EQ(parse(out).ppid, ours);
}

TEST_F(ForkServer, ADriverThatIgnoresItsChildrenRunsChecksDirectly)
{
    int status = -1;
    std::string out, err;
    struct sigaction ignore {}, old {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGCHLD, &ignore, &old);
    ServerRun r = check({"3"}, top / "a", status, out, err);
    sigaction(SIGCHLD, &old, nullptr);
    EXPECT_EQ(r, ServerNotRun);
    EXPECT_EQ(out, "");
    EXPECT_EQ(server.sock, -1);
}

} // namespace
