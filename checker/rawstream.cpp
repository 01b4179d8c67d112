// Stream form of one finding: "@", severity, file "@", line, a lone "@" (no
// display name), line offset 0, column (where the marker goes, counted from
// 0), entry number, then each parameter: numbers as they are, strings ended
// by "@".
#include "rawstream.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

FindingParam textParam(const std::string &text)
{
    FindingParam p;
    p.text = text;
    return p;
}

FindingParam numberParam(unsigned long n)
{
    FindingParam p;
    p.number = true;
    p.text = std::to_string(n);
    return p;
}

void addFinding(Findings &all, const Finding &f)
{
    std::string key = f.file + '\x01' + std::to_string(f.line) + '\x01' + std::to_string(f.column) + '\x01' +
                      std::to_string(f.entry) + (f.error ? "E" : "W");
    for (const FindingParam &p : f.params)
        key += '\x01' + p.text;
    if (all.seen.insert(key).second)
        all.list.push_back(f);
}

// A string ends at "@" and a record is one line of fields: those bytes
// cannot stand in a parameter. The translator reads at most 2047 bytes of a
// string: a longer text (a type of many parameters) is cut.
static std::string streamString(const std::string &s)
{
    std::string out;
    for (char c : s.substr(0, 2000)) {
        if (c == '@')
            out += '?';
        else if (c == '\n' || c == '\r' || c == '\x01' || c == '\x02')
            out += ' ';
        else
            out += c;
    }
    return out + "@";
}

std::string rawStream(const std::vector<Finding> &findings)
{
    std::string s;
    for (const Finding &f : findings) {
        // A name cannot hold "@" in the stream: such a file is named with "?"
        // in its place, and its source line is not shown, but the finding
        // keeps its line and stays in the records.
        bool placed = !f.file.empty() && f.line != 0;
        s += "@";
        s += f.error ? "1 " : "0 ";
        s += placed ? streamString(f.file) + " " + std::to_string(f.line) : std::string("@ 0");
        s += " @ 0 " + std::to_string(placed && f.column > 0 ? f.column - 1 : 0) + " " + std::to_string(f.entry);
        for (const FindingParam &p : f.params)
            s += " " + (p.number ? p.text : streamString(p.text));
        s += "\n";
    }
    return s;
}

// Copies everything from in to out; after a failed write the rest is read
// and dropped, so that the writer is never left blocked. Answers whether
// every byte was written.
static bool copyAll(int in, int out)
{
    bool ok = true;
    char buf[8192];
    for (;;) {
        ssize_t n = read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return ok && n == 0;
        for (ssize_t done = 0; ok && done < n;) {
            ssize_t w = write(out, buf + done, (size_t)(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                ok = false;
            else
                done += w;
        }
    }
}

int translate(const std::vector<Finding> &findings, const std::string &qvtrans, const std::string &database,
              const std::string &tempDir, std::string &problem)
{
    if (findings.empty())
        return 0;
    std::string tmpl = tempDir + "/tchkrawXXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) {
        problem = "cannot create a temporary file in '" + tempDir + "': " + std::strerror(errno);
        return -1;
    }
    std::string raw = rawStream(findings);
    bool ok = write(fd, raw.data(), raw.size()) == static_cast<ssize_t>(raw.size());
    if (close(fd) != 0 || !ok) {
        unlink(name.data());
        problem = "cannot write temporary file '" + std::string(name.data()) + "'";
        return -1;
    }
    // The records pass through a pipe to standard error, so that a write
    // that fails there (a full disk) is seen here: the translator's own
    // status cannot tell it from errors found.
    int pipefd[2];
    if (pipe(pipefd) != 0) {
        unlink(name.data());
        problem = std::string("cannot create a pipe: ") + std::strerror(errno);
        return -1;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid < 0) {
        close(pipefd[0]);
        close(pipefd[1]);
        unlink(name.data());
        problem = std::string("cannot fork: ") + std::strerror(errno);
        return -1;
    }
    if (pid == 0) {
        close(pipefd[0]);
        if (pipefd[1] != 2) {
            dup2(pipefd[1], 2);
            close(pipefd[1]);
        }
        execl(qvtrans.c_str(), qvtrans.c_str(), name.data(), database.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    close(pipefd[1]);
    bool written = copyAll(pipefd[0], 2);
    close(pipefd[0]);
    int st = 0;
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    unlink(name.data());
    if (WIFSIGNALED(st)) {
        problem = "the translator '" + qvtrans + "' ended by signal " + std::to_string(WTERMSIG(st));
        return -1;
    }
    int code = WEXITSTATUS(st);
    if (code == 127) {
        problem = "the translator '" + qvtrans + "' could not be run";
        return -1;
    }
    return written ? code : code | TRANSLATE_WRITE_FAILED;
}
