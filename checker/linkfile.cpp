// Format: a first line "tchk-link 1", a line "source PATH", for a file the
// front end did not get through a line "incomplete FILE LINE COLUMN" (where
// it stopped), then one line per entry: kind, name, file, line, column and
// type, separated by tabs. Files without the incomplete line are complete,
// as every file written before it existed; the kind 'W' (a weak
// definition) came later too, so older files have none and read as before.
#include "linkfile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

static const char LINK_MAGIC[] = "tchk-link 1";
#define PROGRAMS_MAGIC "tchk-programs 1"

std::string linkName(const std::string &input)
{
    size_t slash = input.rfind('/');
    size_t dot = input.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        return input.substr(0, dot) + ".k";
    return input + ".k";
}

std::string writeLinkFile(const std::string &path, const LinkFile &lf)
{
    std::FILE *f = std::fopen(path.c_str(), "w");
    if (f == nullptr)
        return "cannot create link file '" + path + "': " + std::strerror(errno);
    std::fprintf(f, "%s\nsource\t%s\n", LINK_MAGIC, lf.source.c_str());
    if (lf.incomplete)
        std::fprintf(f, "incomplete\t%s\t%u\t%u\n", lf.stopFile.c_str(), lf.stopLine, lf.stopColumn);
    for (const LinkEntry &e : lf.entries)
        std::fprintf(f, "%c\t%s\t%s\t%u\t%u\t%s\n", e.kind, e.name.c_str(), e.file.c_str(), e.line,
                     e.column, e.type.c_str());
    bool bad = std::ferror(f) != 0;
    if (std::fclose(f) != 0 || bad)
        return "cannot write link file '" + path + "'";
    return "";
}

// The fields of one line between tabs. As a stream read them, a last empty
// field (the line ends in a tab, or is empty) is not one.
static void splitFields(std::string_view line, std::vector<std::string_view> &f)
{
    f.clear();
    size_t at = 0;
    for (size_t tab; (tab = line.find('\t', at)) != std::string_view::npos; at = tab + 1)
        f.push_back(line.substr(at, tab - at));
    if (at < line.size())
        f.push_back(line.substr(at));
}

static bool number(std::string_view text, unsigned &n)
{
    if (text.empty() || text.size() > 10)
        return false;
    unsigned long v = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
        v = v * 10 + static_cast<unsigned long>(c - '0');
    }
    if (v > 0xffffffffUL)
        return false;
    n = static_cast<unsigned>(v);
    return true;
}

// The whole file at once: a link run reads some hundred thousand lines.
static bool readWhole(const std::string &path, std::string &text)
{
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return false;
    char buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
        text.append(buf, n);
    bool bad = std::ferror(f) != 0;
    int saved = errno;
    std::fclose(f);
    errno = saved;
    return !bad;
}

std::string readLinkFile(const std::string &path, LinkFile &lf)
{
    std::string text;
    if (!readWhole(path, text))
        return "cannot read link file '" + path + "': " + std::strerror(errno);
    std::string_view rest = text;
    auto getLine = [&rest](std::string_view &line) {
        if (rest.empty())
            return false;
        size_t nl = rest.find('\n');
        line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        return true;
    };
    std::string_view line;
    if (!getLine(line) || line != LINK_MAGIC)
        return "'" + path + "' is not a link file";
    if (!getLine(line) || line.compare(0, 7, "source\t") != 0)
        return "'" + path + "': line 2: no source line";
    lf.source = line.substr(7);
    std::vector<std::string_view> f;
    for (int n = 3; getLine(line); ++n) {
        splitFields(line, f);
        auto where = [&] { return "'" + path + "': line " + std::to_string(n); };
        unsigned ln = 0, col = 0;
        if (n == 3 && !f.empty() && f[0] == "incomplete") {
            if (f.size() != 4 || !number(f[2], ln) || !number(f[3], col))
                return where() + ": bad incomplete line";
            lf.incomplete = true;
            lf.stopFile = f[1];
            lf.stopLine = ln;
            lf.stopColumn = col;
            continue;
        }
        if (f.size() == 5)
            f.emplace_back();
        if (f.size() != 6 || f[0].size() != 1 || f[0][0] == '\0' || std::strchr("DWdir", f[0][0]) == nullptr || f[1].empty())
            return where() + ": bad entry";
        if (!number(f[3], ln) || !number(f[4], col))
            return where() + ": bad position";
        lf.entries.push_back({f[0][0], std::string(f[1]), std::string(f[2]), ln, col, std::string(f[5])});
    }
    return "";
}

// Whether path begins as a programs file does; only its first line is read.
static bool isProgramsFile(const std::string &path)
{
    static const char magic[] = PROGRAMS_MAGIC "\n";
    char head[sizeof magic - 1];
    FILE *in = std::fopen(path.c_str(), "rb");
    if (in == nullptr)
        return false;
    size_t n = std::fread(head, 1, sizeof head, in);
    std::fclose(in);
    return n == sizeof head && std::memcmp(head, magic, sizeof head) == 0;
}

// A programs file: "tchk-programs 1", then a line per program of the
// build, "program<TAB>NAME<TAB>LINKFILE..." naming link files of the run as
// its operands name them. Answers the problem, or "" with the programs as
// indices into the run's link files.
static std::string readPrograms(const std::string &path, const std::string &text,
                                const std::map<std::string, size_t> &index,
                                std::vector<std::vector<size_t>> &programs)
{
    std::vector<std::string_view> f;
    std::string_view rest = text;
    for (int n = 1; !rest.empty(); ++n) {
        size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        if (n == 1)
            continue;
        splitFields(line, f);
        if (f.size() < 2 || f[0] != "program")
            return "'" + path + "': line " + std::to_string(n) + ": not a program line";
        std::vector<size_t> members;
        for (size_t i = 2; i < f.size(); ++i) {
            auto at = index.find(std::string(f[i]));
            if (at == index.end())
                return "'" + path + "': line " + std::to_string(n) + ": '" + std::string(f[i]) +
                       "' is no link file of the run";
            if (std::find(members.begin(), members.end(), at->second) == members.end())
                members.push_back(at->second);
        }
        programs.push_back(std::move(members));
    }
    return "";
}

// An operand that is a pipe (a FIFO) is a list of link files, each name
// ended by a NUL, read as the names come until the pipe ends: the report
// names each file's link file there as its check ends, so that reading them
// overlaps the checks. The pipe's name is removed once it is open, which
// tells the writer that the list is being read.
static std::string readList(const std::string &path, const std::function<std::string(const std::string &)> &take)
{
    // Open without waiting: with no writer left the list is at its end.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return "cannot read the list of link files '" + path + "': " + std::strerror(errno);
    unlink(path.c_str());
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::string pending, problem;
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            problem = "cannot read the list of link files '" + path + "': " + std::strerror(errno);
            break;
        }
        if (n == 0)
            break;
        pending.append(buf, static_cast<size_t>(n));
        size_t at = 0;
        for (size_t nul; problem.empty() && (nul = pending.find('\0', at)) != std::string::npos; at = nul + 1)
            problem = take(pending.substr(at, nul - at));
        pending.erase(0, at);
        // The rest is read, so that the writer is never held up.
    }
    close(fd);
    if (problem.empty() && !pending.empty())
        problem = "the list of link files '" + path + "' ends in the middle of a name";
    return problem;
}

static bool isList(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

std::string linkRun(const std::vector<std::string> &files, const std::string &output, bool verbose,
                    std::vector<LinkFile> &read, std::vector<std::vector<size_t>> &programs)
{
    LinkFile all;
    bool merge = !output.empty();
    std::map<std::string, size_t> index;
    std::vector<std::pair<std::string, std::string>> programFiles;
    auto take = [&](const std::string &path) -> std::string {
        std::string text;
        if (isProgramsFile(path) && readWhole(path, text)) {
            programFiles.emplace_back(path, std::move(text));
            return "";
        }
        index.emplace(path, read.size());
        LinkFile lf;
        std::string problem = readLinkFile(path, lf);
        if (!problem.empty())
            return problem;
        if (verbose)
            std::printf("tchk: linking %s (%zu entries)\n", path.c_str(), lf.entries.size());
        if (all.source.empty())
            all.source = lf.source;
        if (lf.incomplete && !all.incomplete) {
            all.incomplete = true;
            all.stopFile = lf.stopFile;
            all.stopLine = lf.stopLine;
            all.stopColumn = lf.stopColumn;
        }
        if (merge)
            all.entries.insert(all.entries.end(), lf.entries.begin(), lf.entries.end());
        read.push_back(std::move(lf));
        return "";
    };
    for (const std::string &path : files) {
        std::string problem = isList(path) ? readList(path, take) : take(path);
        if (!problem.empty())
            return problem;
    }
    for (const auto &[path, text] : programFiles) {
        std::string problem = readPrograms(path, text, index, programs);
        if (!problem.empty())
            return problem;
    }
    if (!output.empty())
        return writeLinkFile(output, all);
    return "";
}
