// stdlists: makes the standard lists (NAME.std) from the libcs' own headers.
// glibc and musl encode each standard's name space under its feature-test
// macros; what both declare in the standard's headers is what the standard
// defines there, less what its base already lists, with the corrections
// kept by hand applied.
//
//   stdlists TABLE CORRECTIONS OUTDIR        writes OUTDIR/NAME.std
//   stdlists --check TABLE CORRECTIONS DIR   compares with DIR/NAME.std
//   stdlists --differences TABLE CORRECTIONS DIR
//                                  prints what one libc shows and the other not,
//                                  less what DIR's base lists hold: the matter
//                                  of the corrections
//
// --check exits 77 when the installed libcs are not the versions the table
// names, as the lists could not be remade the same.
#include "collect.h"
#include "stdtable.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using HeaderNames = std::map<std::string, std::set<std::string>>; // header -> names
using Found = std::map<std::string, HeaderNames>;                  // standard -> header -> names

const char kMuslInclude[] = "/usr/include/x86_64-linux-musl";

// Names in blocks of lines of at most 78 columns, each after a tab.
void writeNames(std::ostringstream &out, const std::set<std::string> &names)
{
    std::string line;
    for (const std::string &n : names) {
        if (!line.empty() && 8 + line.size() + 1 + n.size() > 78) {
            out << "\t" << line << "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + n;
    }
    if (!line.empty())
        out << "\t" << line << "\n";
}

std::string listText(const StdTable &table, const StdEntry &s, const HeaderNames &list, const HeaderNames &withdrawn)
{
    std::ostringstream out;
    out << "# What " << s.name << " adds, header by header: every function, macro, type,\n"
        << "# tag, member, constant and variable it defines there that its base\n"
        << "# standards do not already list. Made by tools/stdlists from the headers of\n"
        << "# glibc " << table.glibc << " and musl " << table.musl
        << " and the corrections beside it: remake it, do not edit.\n";
    out << "standard " << s.name << "\nyear " << s.year << "\ntitle " << s.title << "\n";
    for (const auto &[header, names] : list) {
        out << "\nheader " << header << "\n";
        writeNames(out, names);
    }
    if (!withdrawn.empty())
        out << "\n# What " << s.name << " took away of what its base lists, header by header.\n";
    for (const auto &[header, names] : withdrawn) {
        out << "\nwithdrawn " << header << "\n";
        writeNames(out, names);
    }
    return out.str();
}

std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The lines of a that b lacks, each prefixed with mark.
void reportMissing(const std::string &a, const std::string &b, const std::string &file, const char *mark)
{
    std::set<std::string> have;
    std::istringstream bs(b);
    for (std::string l; std::getline(bs, l);)
        have.insert(l);
    std::istringstream as(a);
    for (std::string l; std::getline(as, l);)
        if (have.count(l) == 0)
            std::cerr << file << ": " << mark << " " << l << "\n";
}

// A header that includes another standard header whole shows its names
// too; they are the other header's, and the standards give them there, but
// for those the header defines again in its own file (the generic macros of
// tgmath.h).
void leaveIncludedHeadersTheirNames(std::vector<CollectJob> &jobs)
{
    std::vector<std::set<std::string>> own(jobs.size());
    for (size_t i = 0; i < jobs.size(); ++i) {
        const CollectJob &j = jobs[i];
        own[i] = j.names;
        for (const CollectJob &other : jobs) {
            if (other.libc != j.libc || other.standard != j.standard || &other == &j || other.names.empty())
                continue;
            bool whole = false;
            for (const std::string &f : j.files)
                whole = whole || isHeaderFile(f, other.header);
            for (const std::string &n : other.names)
                whole = whole && j.names.count(n) != 0;
            if (whole)
                for (const std::string &n : other.names)
                    if (j.own.count(n) == 0)
                        own[i].erase(n);
        }
    }
    for (size_t i = 0; i < jobs.size(); ++i)
        jobs[i].names = own[i];
}

// A correction the headers have made stale, told and counted.
void correctionFailed(const std::string &path, const Correction &c, const std::string &why, int &failures)
{
    std::cerr << path << ":" << c.line << ": " << correctionWord(c.kind) << " " << c.standard << " " << c.header << " "
              << c.name << ": " << why << "\n";
    ++failures;
}

// Whether correction c, made for its standard, holds for s: s is that
// standard or built on it.
bool appliesTo(const Correction &c, const StdEntry &s)
{
    if (c.standard == s.name)
        return true;
    for (const std::string &b : s.base)
        if (c.standard == b)
            return true;
    return false;
}

// The lists: what both libcs show, corrected, less what the base lists.
// Each standard in the table's order, so that its base is final. A name
// removed from a standard is removed from every standard built on it too,
// unless a correction adds it there: a libc that shows a name under every
// standard (errno values, signals) shows it where no standard has it. Every
// correction the headers have made stale counts in failures.
std::map<std::string, HeaderNames> makeLists(const StdTable &table, const std::map<std::string, HeaderNames> &shown,
                                             const std::vector<Correction> &corrections,
                                             const std::string &correctionsPath, int &failures)
{
    std::map<std::string, HeaderNames> lists;
    auto fail = [&](const Correction &c, const std::string &why) { correctionFailed(correctionsPath, c, why, failures); };
    for (const StdEntry &s : table.standards) {
        HeaderNames list = shown.count(s.name) != 0 ? shown.at(s.name) : HeaderNames();
        for (const Correction &c : corrections)
            if (c.kind == CORRECTION_REMOVE && appliesTo(c, s)) {
                auto it = list.find(c.header);
                bool had = it != list.end() && it->second.erase(c.name) != 0;
                if (!had && c.standard == s.name)
                    fail(c, "the libcs do not show it there under " + s.name);
            }
        for (const Correction &c : corrections)
            if (c.kind == CORRECTION_ADD && c.standard == s.name) {
                if (!list[c.header].insert(c.name).second)
                    fail(c, "the libcs show it there already");
            }
        for (const std::string &b : s.base)
            for (const auto &[h, names] : lists[b]) {
                auto it = list.find(h);
                if (it == list.end())
                    continue;
                for (const std::string &n : names)
                    it->second.erase(n);
            }
        for (const Correction &c : corrections)
            if (c.kind == CORRECTION_ADD && c.standard == s.name && list[c.header].count(c.name) == 0)
                fail(c, "a base of " + s.name + " lists it there already");
        std::set<std::string> own(s.headers.begin(), s.headers.end());
        for (auto it = list.begin(); it != list.end();)
            it = it->second.empty() && own.count(it->first) == 0 ? list.erase(it) : std::next(it);
        for (const std::string &h : own)
            list[h];
        lists[s.name] = list;
    }
    return lists;
}

// What each standard withdrew: names its base lists in a header that a
// libc showed under that base and neither shows under the standard itself,
// less what a base withdrew already, with the withdraw and keep
// corrections. Names a base got from an add correction alone say nothing
// here: the libcs never showed them.
std::map<std::string, HeaderNames> makeWithdrawals(const StdTable &table, const Found found[2],
                                                   const std::map<std::string, HeaderNames> &lists,
                                                   const std::vector<Correction> &corrections,
                                                   const std::string &correctionsPath, int &failures)
{
    std::map<std::string, HeaderNames> withdrawn;
    auto fail = [&](const Correction &c, const std::string &why) { correctionFailed(correctionsPath, c, why, failures); };
    auto shows = [&](int libc, const std::string &std, const std::string &h, const std::string &n) {
        auto s = found[libc].find(std);
        if (s == found[libc].end())
            return false;
        auto hd = s->second.find(h);
        return hd != s->second.end() && hd->second.count(n) != 0;
    };
    auto parsed = [&](const std::string &std, const std::string &h) {
        for (int libc : {0, 1}) {
            auto s = found[libc].find(std);
            if (s == found[libc].end() || s->second.count(h) == 0)
                return false;
        }
        return true;
    };
    for (const StdEntry &s : table.standards) {
        HeaderNames out;
        auto byBase = [&](const std::string &h, const std::string &n) {
            for (const std::string &b : s.base) {
                auto w = withdrawn.find(b);
                if (w != withdrawn.end() && w->second.count(h) != 0 && w->second.at(h).count(n) != 0)
                    return true;
            }
            return false;
        };
        if (!s.options.empty())
            for (const std::string &b : s.base) {
                auto l = lists.find(b);
                if (l == lists.end())
                    continue;
                for (const auto &[h, names] : l->second) {
                    if (!parsed(s.name, h))
                        continue;
                    for (const std::string &n : names)
                        if ((shows(0, b, h, n) || shows(1, b, h, n)) && !shows(0, s.name, h, n) &&
                            !shows(1, s.name, h, n) && !byBase(h, n))
                            out[h].insert(n);
                }
            }
        for (const Correction &c : corrections) {
            // A name kept is kept by the standards built on it too.
            if (c.kind == CORRECTION_KEEP && appliesTo(c, s)) {
                auto it = out.find(c.header);
                bool had = it != out.end() && it->second.erase(c.name) != 0;
                if (!had && c.standard == s.name)
                    fail(c, "the libcs do not hide it there under " + s.name);
                if (it != out.end() && it->second.empty())
                    out.erase(it);
            }
            if (c.standard != s.name)
                continue;
            if (c.kind == CORRECTION_WITHDRAW) {
                bool listed = false;
                for (const std::string &b : s.base) {
                    auto l = lists.find(b);
                    listed = listed || (l != lists.end() && l->second.count(c.header) != 0 &&
                                        l->second.at(c.header).count(c.name) != 0);
                }
                if (!listed)
                    fail(c, "no base of " + s.name + " lists it there");
                else if (byBase(c.header, c.name) || !out[c.header].insert(c.name).second)
                    fail(c, "it is withdrawn there already");
            }
        }
        withdrawn[s.name] = out;
    }
    return withdrawn;
}

} // namespace

int main(int argc, char **argv)
{
    bool check = argc > 1 && std::strcmp(argv[1], "--check") == 0;
    bool differences = argc > 1 && std::strcmp(argv[1], "--differences") == 0;
    if (differences)
        check = true;
    if (argc != (check ? 5 : 4)) {
        std::cerr << "usage: stdlists [--check|--differences] TABLE CORRECTIONS DIR\n";
        return 2;
    }
    const char *tablePath = argv[check ? 2 : 1], *correctionsPath = argv[check ? 3 : 2];
    std::string dir = argv[check ? 4 : 3];
    StdTable table;
    std::vector<Correction> corrections;
    std::string problem = readStdTable(tablePath, table);
    if (problem.empty())
        problem = readCorrections(correctionsPath, table, corrections);
    if (!problem.empty()) {
        std::cerr << "stdlists: " << problem << "\n";
        return 2;
    }

    LibcSetup glibc{"glibc", {}};
    LibcSetup musl{"musl", {"-nostdlibinc", "-idirafter", kMuslInclude}};
    std::string gv = glibcVersion(glibc), mv = packageVersion("musl-dev");
    if (gv != table.glibc || mv != table.musl) {
        std::cerr << "stdlists: the lists are made from glibc " << table.glibc << " and musl " << table.musl
                  << "; installed are glibc " << (gv.empty() ? "(none)" : gv) << " and musl "
                  << (mv.empty() ? "(none)" : mv) << "\n";
        return check ? 77 : 1;
    }

    // Both libcs, every standard they show, every header of it.
    std::vector<CollectJob> jobs;
    for (const StdEntry &s : table.standards) {
        if (s.options.empty())
            continue;
        for (const std::string &h : standardHeaders(table, s))
            for (const LibcSetup *libc : {&glibc, &musl})
                jobs.push_back({libc, &s, h, {}, false, false, {}, {}, false, "", {}, {}});
    }
    collectAll(jobs);
    leaveIncludedHeadersTheirNames(jobs);
    Found shown; // the names both declare
    Found found[2];
    for (const CollectJob &j : jobs) {
        int which = j.libc == &glibc ? 0 : 1;
        if (j.missing)
            std::cerr << "stdlists: note: " << j.libc->name << " has no <" << j.header << "> under " << j.standard->name
                      << "\n";
        found[which][j.standard->name][j.header] = j.names;
    }
    for (const auto &[std, headers] : found[0])
        for (const auto &[h, names] : headers) {
            const std::set<std::string> &other = found[1][std][h];
            std::set<std::string> &both = shown[std][h];
            for (const std::string &n : names)
                if (other.count(n) != 0)
                    both.insert(n);
        }

    if (differences) {
        for (const StdEntry &s : table.standards)
            for (int which : {0, 1})
                for (const auto &[h, names] : found[which][s.name])
                    for (const std::string &n : names) {
                        bool listed = found[1 - which][s.name][h].count(n) != 0;
                        for (const std::string &b : s.base)
                            listed = listed || found[0][b][h].count(n) != 0 || found[1][b][h].count(n) != 0;
                        if (!listed)
                            std::cout << s.name << " " << h << " " << n << " only " << (which == 0 ? "glibc" : "musl")
                                      << "\n";
                    }
        return 0;
    }

    int failures = 0;
    std::map<std::string, HeaderNames> lists = makeLists(table, shown, corrections, correctionsPath, failures);
    if (failures != 0)
        return 1;
    std::map<std::string, HeaderNames> withdrawn =
        makeWithdrawals(table, found, lists, corrections, correctionsPath, failures);
    if (failures != 0)
        return 1;

    int differ = 0;
    for (const StdEntry &s : table.standards) {
        std::string text = listText(table, s, lists[s.name], withdrawn[s.name]), path = dir + "/" + s.name + ".std";
        size_t count = 0;
        for (const auto &[h, names] : lists[s.name])
            count += names.size();
        if (check) {
            std::string old = slurp(path);
            if (old != text) {
                reportMissing(text, old, path, "lacks");
                reportMissing(old, text, path, "should not have");
                ++differ;
            }
            continue;
        }
        std::ofstream out(path, std::ios::binary);
        out << text;
        if (!out.flush()) {
            std::cerr << "stdlists: cannot write '" << path << "'\n";
            return 1;
        }
        std::cout << s.name << ": " << count << " names in " << lists[s.name].size() << " headers\n";
    }
    if (check && differ != 0) {
        std::cerr << "stdlists: " << differ << " lists differ from what the headers and corrections make\n";
        return 1;
    }
    return 0;
}
