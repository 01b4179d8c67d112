// The findings' raw error stream, built in memory and translated there
// (rawstream.h). Stream form of one finding: "@", severity, file "@", line, a lone "@" (no
// display name), line offset 0, column (where the marker goes, counted from
// 0), entry number, then each parameter: numbers as they are, strings ended
// by "@".
#include "rawstream.h"

#include "basics.h"

#include <sys/stat.h>

#include <cstdio>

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

static long long mtimeOf(const struct stat &st)
{
    return st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
}

std::string loadTranslator(FindingsTranslator &tr, const std::string &path)
{
    struct stat st;
    if (tr.handle.loaded && tr.path == path && stat(path.c_str(), &st) == 0 && tr.dev == st.st_dev &&
        tr.ino == st.st_ino && tr.size == st.st_size && tr.mtime == mtimeOf(st))
        return "";
    tr.path.clear();
    FILE *dump = std::fopen(path.c_str(), "r");
    if (dump == nullptr)
        return "Cannot open database file " + path;
    // The file as it was opened is the one read.
    bool known = fstat(fileno(dump), &st) == 0;
    try {
        qvtrans::load_database(tr.handle, dump, path.c_str());
    } catch (const qvtrans::Fault &f) {
        return f.message;
    }
    if (known) {
        tr.path = path;
        tr.dev = st.st_dev;
        tr.ino = st.st_ino;
        tr.size = st.st_size;
        tr.mtime = mtimeOf(st);
    }
    return "";
}

int translate(const std::vector<Finding> &findings, FindingsTranslator &tr, const std::string &path)
{
    if (findings.empty())
        return 0;
    bool anyError = false;
    for (const Finding &f : findings)
        anyError = anyError || f.error;
    std::fflush(stdout);
    std::fflush(stderr);
    // A fault of the translator is told as the translator tells it, by its
    // banner among the records; output that could not be written is told
    // by the status alone, the banner could not be written either.
    std::string problem = loadTranslator(tr, path);
    if (problem.empty()) {
        std::string raw = rawStream(findings);
        try {
            return qvtrans::translate_text(tr.handle, raw.data(), raw.size(), stderr);
        } catch (const qvtrans::Fault &f) {
            if (tr.handle.write_failed)
                return (anyError ? 1 : 0) | TRANSLATE_WRITE_FAILED;
            problem = f.message;
        }
    }
    qvtrans::fault_banner(stderr, problem);
    return 1;
}
