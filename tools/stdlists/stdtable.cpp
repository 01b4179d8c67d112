// The table: blocks of "standard NAME" followed by "year", "title", "base",
// "options" and "headers" lines (the last three may repeat and add up), and
// "glibc V" / "musl V" lines naming the libc versions; "#" starts a comment.
// The corrections: "add|remove STANDARD HEADER NAME REASON...".
#include "stdtable.h"

#include "settings.h"

#include <fstream>
#include <sstream>

static std::vector<std::string> words(std::istringstream &s)
{
    std::vector<std::string> out;
    for (std::string w; s >> w;)
        out.push_back(w);
    return out;
}

const StdEntry *findStandard(const StdTable &table, const std::string &name)
{
    for (const StdEntry &s : table.standards)
        if (s.name == name)
            return &s;
    return nullptr;
}

std::string readStdTable(const std::string &path, StdTable &table)
{
    // A table that cannot be read leaves the one given as it was.
    if (!std::ifstream(path))
        return "cannot read the table of standards '" + path + "'";
    table = StdTable();
    std::string problem = readSettingLines(path, "the table of standards ", [&](const SettingLine &line) -> std::string {
        std::istringstream s(line.text);
        std::string key;
        s >> key;
        if (key == "glibc" || key == "musl") {
            if (!(s >> (key == "glibc" ? table.glibc : table.musl)))
                return key + " without a version";
            return "";
        }
        if (key == "standard") {
            StdEntry e;
            if (!(s >> e.name))
                return "standard without a name";
            if (findStandard(table, e.name) != nullptr)
                return "standard '" + e.name + "' given twice";
            table.standards.push_back(e);
            return "";
        }
        if (table.standards.empty())
            return "'" + key + "' before the first standard";
        StdEntry &e = table.standards.back();
        if (key == "year") {
            if (!(s >> e.year) || e.year <= 0)
                return "bad year";
        } else if (key == "title") {
            std::getline(s >> std::ws, e.title);
        } else if (key == "base") {
            for (const std::string &b : words(s)) {
                if (findStandard(table, b) == nullptr || b == e.name)
                    return "base '" + b + "' is not an earlier standard of the table";
                e.base.push_back(b);
            }
        } else if (key == "options") {
            for (const std::string &o : words(s))
                e.options.push_back(o);
        } else if (key == "headers") {
            for (const std::string &h : words(s))
                e.headers.push_back(h);
        } else {
            return "unknown key '" + key + "'";
        }
        return "";
    });
    if (!problem.empty())
        return problem;
    for (const StdEntry &e : table.standards)
        if (e.year == 0 || e.title.empty())
            return path + ": standard '" + e.name + "' has no year or title";
    if (table.glibc.empty() || table.musl.empty())
        return path + ": the glibc and musl versions are not given";
    return "";
}

const char *correctionWord(CorrectionKind kind)
{
    switch (kind) {
    case CORRECTION_ADD:
        return "add";
    case CORRECTION_REMOVE:
        return "remove";
    case CORRECTION_WITHDRAW:
        return "withdraw";
    default:
        return "keep";
    }
}

std::string readCorrections(const std::string &path, const StdTable &table, std::vector<Correction> &out)
{
    return readSettingLines(path, "the corrections ", [&](const SettingLine &line) -> std::string {
        std::istringstream s(line.text);
        std::string op;
        s >> op;
        Correction c;
        c.line = line.number;
        bool known = false;
        for (CorrectionKind k : {CORRECTION_ADD, CORRECTION_REMOVE, CORRECTION_WITHDRAW, CORRECTION_KEEP})
            if (op == correctionWord(k)) {
                c.kind = k;
                known = true;
            }
        if (!known)
            return "a correction is 'add', 'remove', 'withdraw' or 'keep', not '" + op + "'";
        if (!(s >> c.standard >> c.header >> c.name))
            return "a correction needs a standard, a header and a name";
        std::getline(s >> std::ws, c.reason);
        if (c.reason.empty())
            return "the correction of '" + c.name + "' gives no reason";
        if (findStandard(table, c.standard) == nullptr)
            return "unknown standard '" + c.standard + "'";
        out.push_back(c);
        return "";
    });
}

std::set<std::string> standardHeaders(const StdTable &table, const StdEntry &s)
{
    std::set<std::string> out(s.headers.begin(), s.headers.end());
    for (const std::string &b : s.base) {
        const StdEntry *e = findStandard(table, b);
        if (e != nullptr)
            out.insert(e->headers.begin(), e->headers.end());
    }
    return out;
}
