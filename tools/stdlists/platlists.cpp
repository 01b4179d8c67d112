// platlists: makes the platform lists (NAME.plat) from each platform's own
// headers: header by header, every name a program that includes it can use
// there (the public ones and the reserved ones platformReserved keeps), and
// the headers the platform lacks.
//
//   platlists PLATFORMS STANDARDS OUTDIR        writes OUTDIR/NAME.plat
//   platlists --check PLATFORMS STANDARDS DIR   compares with DIR/NAME.plat
//
// --check exits 77 when an installed platform is not the version the table
// names, as its list could not be remade the same.
#include "collect.h"
#include "settings.h"
#include "stdtable.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Platform {
    std::string name, release, version;
    std::vector<std::string> versionFrom; // "package P" or "macros HEADER MAJOR MINOR"
    LibcSetup setup;
};

struct PlatformTable {
    std::vector<Platform> platforms;
    std::vector<std::string> headers; // probed beside the standards' headers
};

std::string readPlatformTable(const std::string &path, PlatformTable &table)
{
    std::string problem = readSettingLines(path, "", [&](const SettingLine &line) -> std::string {
        std::vector<std::string> w = line.words;
        if (w[0] == "headers") {
            table.headers.insert(table.headers.end(), w.begin() + 1, w.end());
            return "";
        }
        if (w[0] == "platform") {
            if (w.size() != 2)
                return "a platform needs one name";
            table.platforms.push_back({});
            table.platforms.back().name = w[1];
            table.platforms.back().setup.name = w[1];
            return "";
        }
        if (table.platforms.empty())
            return "'" + w[0] + "' before the first platform";
        Platform &p = table.platforms.back();
        if (w[0] == "release" && w.size() >= 2) {
            p.release = line.rest(1);
        } else if (w[0] == "version" && w.size() >= 3 &&
                   ((w[2] == "package" && w.size() == 4) || (w[2] == "macros" && w.size() == 6))) {
            p.version = w[1];
            p.versionFrom.assign(w.begin() + 2, w.end());
        } else if (w[0] == "options") {
            for (size_t i = 1; i < w.size(); ++i) {
                size_t at = w[i].find("@clang@");
                p.setup.options.push_back(at == std::string::npos ? w[i] : w[i].replace(at, 7, CLANG_RESOURCE));
            }
        } else {
            return "cannot read the line";
        }
        return "";
    });
    if (!problem.empty())
        return problem;
    for (const Platform &p : table.platforms)
        if (p.release.empty() || p.version.empty())
            return path + ": platform " + p.name + " lacks its release or version";
    return table.platforms.empty() ? path + ": no platforms" : "";
}

std::string installedVersion(const Platform &p)
{
    if (p.versionFrom[0] == "package")
        return packageVersion(p.versionFrom[1]);
    return macroVersion(p.setup, p.versionFrom[1], p.versionFrom[2], p.versionFrom[3]);
}

// One platform's probe, made into the list: each header's own names, and
// the headers whose names it shows whole ("also"), so that a header's
// names are its own and those of its "also" headers, recursively.
struct HeaderEntry {
    std::set<std::string> also, names;
};

void wrapWords(std::ostream &out, const std::set<std::string> &words, const char *lead, size_t indent)
{
    std::string line;
    for (const std::string &n : words) {
        if (!line.empty() && indent + line.size() + 1 + n.size() > 78) {
            out << lead << line << "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + n;
    }
    if (!line.empty())
        out << lead << line << "\n";
}

std::string listText(const Platform &p, const std::map<std::string, HeaderEntry> &headers,
                     const std::set<std::string> &missing)
{
    std::ostringstream out;
    out << "# What a program sees on " << p.name << ", header by header: every function, macro,\n"
        << "# type, tag, member, constant and variable a unit that includes the header\n"
        << "# sees (of the implementation's reserved names, those a program can use,\n"
        << "# as tools/stdlists/README.md says), given as the header's own names and\n"
        << "# the headers whose names it shows whole (\"also\"). \"missing\" lists the\n"
        << "# headers probed that the platform lacks. Made by tools/stdlists/platlists\n"
        << "# from the platform's headers: remake it, do not edit.\n";
    out << "platform " << p.name << "\nrelease " << p.release << "\n";
    if (!missing.empty())
        wrapWords(out, missing, "missing ", 8);
    for (const auto &[h, e] : headers) {
        out << "\nheader " << h << "\n";
        if (!e.also.empty())
            wrapWords(out, e.also, "also ", 5);
        wrapWords(out, e.names, "\t", 8);
    }
    return out.str();
}

// A header's names are its own less those of the probed headers it read
// that it shows whole. Two headers that show the same names are one: the
// later in order names the earlier. The "also" lines keep only the headers
// no other of them already shows.
std::map<std::string, HeaderEntry> makeEntries(const std::vector<CollectJob> &jobs)
{
    std::map<std::string, const CollectJob *> byHeader;
    for (const CollectJob &j : jobs)
        if (!j.missing)
            byHeader[j.header] = &j;
    auto shows = [&](const CollectJob &h, const CollectJob &g) {
        if (&h == &g || g.names.empty() || g.names.size() > h.names.size())
            return false;
        if (g.names.size() == h.names.size() && g.header > h.header)
            return false;
        bool read = false;
        for (const std::string &f : h.files)
            read = read || isHeaderFile(f, g.header);
        return read && std::includes(h.names.begin(), h.names.end(), g.names.begin(), g.names.end());
    };
    std::map<std::string, HeaderEntry> out;
    for (const auto &[h, job] : byHeader) {
        std::vector<const CollectJob *> shown;
        for (const auto &[g, other] : byHeader)
            if (shows(*job, *other))
                shown.push_back(other);
        HeaderEntry &e = out[h];
        e.names = job->names;
        for (const CollectJob *g : shown) {
            for (const std::string &n : g->names)
                e.names.erase(n);
            bool through = false;
            for (const CollectJob *g2 : shown)
                through = through || (g2 != g && shows(*g2, *g));
            if (!through)
                e.also.insert(g->header);
        }
    }
    return out;
}

std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

int main(int argc, char **argv)
{
    bool check = argc > 1 && std::strcmp(argv[1], "--check") == 0;
    if (argc != (check ? 5 : 4)) {
        std::cerr << "usage: platlists [--check] PLATFORMS STANDARDS DIR\n";
        return 2;
    }
    const char *platformsPath = argv[check ? 2 : 1], *standardsPath = argv[check ? 3 : 2];
    std::string dir = argv[check ? 4 : 3];
    PlatformTable table;
    StdTable standards;
    std::string problem = readPlatformTable(platformsPath, table);
    if (problem.empty())
        problem = readStdTable(standardsPath, standards);
    if (!problem.empty()) {
        std::cerr << "platlists: " << problem << "\n";
        return 2;
    }
    std::set<std::string> probed(table.headers.begin(), table.headers.end());
    for (const StdEntry &s : standards.standards)
        probed.insert(s.headers.begin(), s.headers.end());

    int differ = 0;
    for (Platform &p : table.platforms) {
        std::string installed = installedVersion(p);
        if (installed != p.version) {
            std::cerr << "platlists: the " << p.name << " list is made from " << p.release << " (" << p.version
                      << "); installed is " << (installed.empty() ? "none" : installed) << "\n";
            if (check)
                return 77;
            return 1;
        }
        StdEntry none;
        std::vector<CollectJob> jobs;
        for (const std::string &h : probed)
            jobs.push_back({&p.setup, &none, h, {}, false, {}, {}, true});
        collectAll(jobs);
        std::set<std::string> missing;
        for (const CollectJob &j : jobs)
            if (j.missing)
                missing.insert(j.header);
        std::string text = listText(p, makeEntries(jobs), missing), path = dir + "/" + p.name + ".plat";
        if (check) {
            if (slurp(path) != text) {
                std::cerr << "platlists: " << path << " differs from what the headers make\n";
                ++differ;
            }
            continue;
        }
        std::ofstream out(path, std::ios::binary);
        out << text;
        if (!out.flush()) {
            std::cerr << "platlists: cannot write '" << path << "'\n";
            return 1;
        }
        std::cout << p.name << ": " << jobs.size() - missing.size() << " headers, " << missing.size()
                  << " missing\n";
    }
    return differ != 0 ? 1 : 0;
}
