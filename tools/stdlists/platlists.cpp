// platlists: makes the platform lists (NAME.plat) from each platform's own
// headers: header by header, every name a program that includes it can use
// there (the public ones and the reserved ones platformReserved keeps), and
// the headers the platform lacks.
//
//   platlists PLATFORMS STANDARDS OUTDIR [NAME...]        writes OUTDIR/NAME.plat
//   platlists --check PLATFORMS STANDARDS DIR [NAME...]   compares with DIR/NAME.plat
//   platlists --profiles PLATFORMS ENVDIR                 writes the profiles of the words
//   platlists --check-profiles PLATFORMS ENVDIR           compares with them
//
// Without names, every platform of the table. --check exits 77 when an
// installed platform is not the version the table names, as its list could
// not be remade the same.
//
// Beside the headers' names a list holds what the platform's versions
// need: the version that introduced a name (macOS's availability
// attributes, glibc's symbol versions), the library a program links for it
// before libc had it, and the macro a name or header needs (WASI's
// emulations).
#include "collect.h"
#include "settings.h"
#include "stdtable.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Merge {
    std::string release, library;      // "2.34", "libpthread"
    std::vector<std::string> prefixes; // of the names it moved into libc
};

struct Platform {
    std::string name, release, version;
    std::vector<std::string> versionFrom; // "package P", "macros HEADER MAJOR MINOR" or "npm DIR"
    LibcSetup setup;
    std::string availability;       // the platform of the availability attributes read
    std::vector<std::string> emulations; // macros that show more of the headers
    std::vector<std::string> exports;    // the libraries whose symbol versions give the releases
    std::vector<Merge> merges;
    // name -> the entry point an older release's headers called for it
    std::map<std::string, std::string> through;
    std::set<std::string> unprobed; // headers the sources lack but the platform has
    std::vector<std::string> versions; // how messages name the versions: "macOS deployment target"
    std::vector<std::string> words; // the versions a profile word names: glibc2.17, macos10.13
    bool profile = false;           // the platform's own word is a profile of the table's
};

// @zig@: the unpacked package of the macOS headers (deps.sh --data).
std::string zigDir()
{
    const char *d = std::getenv("ZIG_PACKAGE");
    return d != nullptr && *d != '\0' ? d : "/usr/local/share/zig-linux-x64-0.11.0";
}

std::string expand(std::string word)
{
    for (const auto &[key, value] : {std::pair<std::string, std::string>{"@clang@", CLANG_RESOURCE}, {"@zig@", zigDir()}})
        for (size_t at; (at = word.find(key)) != std::string::npos;)
            word.replace(at, key.size(), value);
    return word;
}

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
                   ((w[2] == "package" && w.size() == 4) || (w[2] == "npm" && w.size() == 4) ||
                    (w[2] == "macros" && w.size() == 6))) {
            p.version = w[1];
            p.versionFrom.assign(w.begin() + 2, w.end());
        } else if (w[0] == "options") {
            for (size_t i = 1; i < w.size(); ++i)
                p.setup.options.push_back(expand(w[i]));
        } else if (w[0] == "availability" && w.size() == 2) {
            p.availability = w[1];
        } else if (w[0] == "emulation" && w.size() >= 2) {
            p.emulations.insert(p.emulations.end(), w.begin() + 1, w.end());
        } else if (w[0] == "exports" && w.size() >= 2) {
            p.exports.insert(p.exports.end(), w.begin() + 1, w.end());
        } else if (w[0] == "versions" && w.size() >= 3) {
            p.versions.assign(w.begin() + 1, w.end());
        } else if (w[0] == "words" && w.size() >= 2) {
            p.words.insert(p.words.end(), w.begin() + 1, w.end());
        } else if (w[0] == "profile" && w.size() == 1) {
            p.profile = true;
        } else if (w[0] == "unprobed" && w.size() >= 2) {
            p.unprobed.insert(w.begin() + 1, w.end());
        } else if (w[0] == "through" && w.size() >= 3) {
            for (size_t i = 2; i < w.size(); ++i)
                p.through[w[i]] = w[1];
        } else if (w[0] == "merged" && w.size() >= 4) {
            p.merges.push_back({w[1], w[2], {w.begin() + 3, w.end()}});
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
    if (p.versionFrom[0] == "npm") {
        // The "version" of the package's package.json.
        std::ifstream in(expand(p.versionFrom[1]) + "/package.json");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t at = text.find("\"version\"");
        size_t open = at == std::string::npos ? at : text.find('"', text.find(':', at));
        size_t close = open == std::string::npos ? open : text.find('"', open + 1);
        return close == std::string::npos ? "" : text.substr(open + 1, close - open - 1);
    }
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

// What the platform's versions need, beside the names: the version that
// introduced each name, the library a program links for a name before the
// libc release that took it in, and the macro a name or header needs.
struct Versions {
    std::map<std::string, std::string> since, libcFrom, library, needs, headerNeeds;
};

// Lines "KEY VALUE... NAME..." grouping the names that share the values.
void groupedLines(std::ostream &out, const std::string &key, const std::map<std::string, std::string> &of,
                  const std::map<std::string, std::string> *second = nullptr)
{
    std::map<std::string, std::set<std::string>> groups;
    for (const auto &[name, value] : of)
        groups[value + (second != nullptr ? " " + second->at(name) : "")].insert(name);
    std::vector<std::string> order;
    for (const auto &g : groups)
        order.push_back(g.first);
    std::sort(order.begin(), order.end(), [](const std::string &a, const std::string &b) {
        int c = compareVersions(a, b);
        return c != 0 ? c < 0 : a < b;
    });
    for (const std::string &g : order) {
        std::string lead = key + " " + g + " ";
        wrapWords(out, groups[g], lead.c_str(), lead.size());
    }
}

std::string listText(const Platform &p, const std::map<std::string, HeaderEntry> &headers,
                     const std::set<std::string> &missing, const Versions &v)
{
    std::ostringstream out;
    out << "# What a program sees on " << p.name << ", header by header: every function, macro,\n"
        << "# type, tag, member, constant and variable a unit that includes the header\n"
        << "# sees (of the implementation's reserved names, those a program can use,\n"
        << "# as tools/stdlists/README.md says), given as the header's own names and\n"
        << "# the headers whose names it shows whole (\"also\"). \"missing\" lists the\n"
        << "# headers probed that the platform lacks. Made by tools/stdlists/platlists\n"
        << "# from the platform's headers: remake it, do not edit.\n";
    if (!v.since.empty() && p.exports.empty())
        out << "# \"since V\" gives the version that introduced each name where the\n"
            << "# headers' availability attributes give one.\n";
    if (!v.since.empty() && !p.exports.empty())
        out << "# \"since V\" gives the release that first exported each function and\n"
            << "# variable, its earliest symbol version (macros and types are as in the\n"
            << "# release above); \"libc V LIB\" the names a program links from LIB before\n"
            << "# libc V took them in.\n";
    if (!v.needs.empty() || !v.headerNeeds.empty())
        out << "# \"needs M\" gives the names and \"headerneeds M\" the headers a program sees\n"
            << "# only with the macro M defined, or that the headers deprecate without it.\n";
    out << "platform " << p.name << "\nrelease " << p.release << "\n";
    if (!p.versions.empty()) {
        out << "versions";
        for (const std::string &w : p.versions)
            out << " " << w;
        out << "\n";
    }
    if (!missing.empty())
        wrapWords(out, missing, "missing ", 8);
    groupedLines(out, "since", v.since);
    groupedLines(out, "libc", v.libcFrom, &v.library);
    groupedLines(out, "needs", v.needs);
    groupedLines(out, "headerneeds", v.headerNeeds);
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

// The symbol versions of a library, from objdump -T: name -> (version,
// whether it is the default one a program links to).
std::vector<std::pair<std::string, std::pair<std::string, bool>>> symbolVersions(const std::string &library)
{
    std::vector<std::pair<std::string, std::pair<std::string, bool>>> out;
    std::string found = "gcc -print-file-name=" + library;
    FILE *f = popen(found.c_str(), "r");
    char buf[4096];
    std::string path = f != nullptr && fgets(buf, sizeof buf, f) != nullptr ? buf : "";
    if (f != nullptr)
        pclose(f);
    path = path.substr(0, path.find('\n'));
    if (path.empty() || path[0] != '/')
        return out;
    FILE *p = popen(("objdump -T " + path + " 2>/dev/null").c_str(), "r");
    if (p == nullptr)
        return out;
    while (fgets(buf, sizeof buf, p) != nullptr) {
        std::istringstream s(buf);
        std::vector<std::string> w;
        for (std::string word; s >> word;)
            w.push_back(word);
        // ADDRESS FLAGS... SECTION SIZE VERSION NAME; a hidden version in ().
        if (w.size() < 5 || std::find(w.begin(), w.end(), "*UND*") != w.end())
            continue;
        std::string version = w[w.size() - 2];
        bool hidden = version.size() > 2 && version.front() == '(' && version.back() == ')';
        if (hidden)
            version = version.substr(1, version.size() - 2);
        if (version.rfind("GLIBC_2", 0) != 0 || version == w.back())
            continue;
        out.push_back({w.back(), {version.substr(6), !hidden}});
    }
    pclose(p);
    return out;
}

// Each exported name's first release across the libraries, and for a name
// libc took in from another library (a default version of a merge release
// over an earlier hidden one), the release libc has it from.
void exportVersions(const Platform &p, const std::set<std::string> &names, Versions &v)
{
    std::map<std::string, std::string> first, libcDefault, libcFirst;
    std::set<std::string> linkable, entries;
    for (const auto &t : p.through)
        entries.insert(t.second);
    for (const std::string &lib : p.exports)
        for (const auto &[name, ver] : symbolVersions(lib)) {
            if (names.count(name) == 0 && entries.count(name) == 0)
                continue;
            auto &f = first[name];
            if (f.empty() || compareVersions(ver.first, f) < 0)
                f = ver.first;
            if (ver.second)
                linkable.insert(name);
            if (lib.rfind("libc.", 0) == 0) {
                auto &d = ver.second ? libcDefault[name] : libcFirst[name];
                if (d.empty() || compareVersions(ver.first, d) < 0)
                    d = ver.first;
            }
        }
    for (const auto &[name, ver] : first) {
        // A name only old binaries link (no default version) is not there.
        if (linkable.count(name) == 0 || names.count(name) == 0)
            continue;
        v.since[name] = ver;
        // Older headers reached it through another entry point.
        auto t = p.through.find(name);
        auto e = t == p.through.end() ? first.end() : first.find(t->second);
        if (e != first.end() && compareVersions(e->second, ver) < 0)
            v.since[name] = e->second;
        auto d = libcDefault.find(name);
        if (d == libcDefault.end() || compareVersions(ver, d->second) >= 0)
            continue;
        for (const Merge &m : p.merges)
            if (m.release == d->second)
                for (const std::string &prefix : m.prefixes)
                    if (name.rfind(prefix, 0) == 0 && v.library.count(name) == 0) {
                        v.libcFrom[name] = m.release;
                        v.library[name] = m.library;
                    }
    }
}

std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Writes a generated file, or with check compares it with what is there,
// counting a difference in differ; "from" says what made the text. False
// when the file cannot be written.
bool writeOrCheck(const std::string &path, const std::string &text, bool check, const char *from, int &differ)
{
    if (check) {
        if (slurp(path) != text) {
            std::cerr << "platlists: " << path << " differs from what " << from << " makes\n";
            ++differ;
        }
        return true;
    }
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out.flush()) {
        std::cerr << "platlists: cannot write '" << path << "'\n";
        return false;
    }
    return true;
}

// The profile files of the platform words: NAME for a platform whose
// profile the table makes, NAME<version> for each of its words.
std::map<std::string, std::string> profileTexts(const PlatformTable &table)
{
    std::map<std::string, std::string> out;
    for (const Platform &p : table.platforms) {
        bool introduced = p.exports.empty(); // availability attributes, not symbol versions
        if (p.profile)
            out[p.name] = "# " + p.name + ": programs built against " + p.name + " (" + p.release +
                          "):\n# every interface and header it lacks is an error" +
                          (p.emulations.empty() ? "" : ", and one it has only\n# under an emulation macro needs it") +
                          ". Made by tools/stdlists/platlists: remake it, do not edit.\nplatform " + p.name + "\n";
        for (const std::string &v : p.words)
            out[p.name + v] =
                "# " + p.name + v + ": programs built " +
                (introduced ? "against " + p.name + " (" + p.release + ") for the deployment\n# target " + v +
                                  ": an interface introduced later"
                            : "for " + p.name + " " + v + ": a function or variable first\n# exported by a later release") +
                ", and every interface and header\n# " + p.name + " (" + p.release + ") lacks, is an error. Made by "
                "tools/stdlists/platlists: remake it, do not edit.\nplatform " + p.name + " " + v + "\n";
    }
    return out;
}

int profiles(bool check, const char *platformsPath, const std::string &dir)
{
    PlatformTable table;
    std::string problem = readPlatformTable(platformsPath, table);
    if (!problem.empty()) {
        std::cerr << "platlists: " << problem << "\n";
        return 2;
    }
    int differ = 0;
    for (const auto &[word, text] : profileTexts(table)) {
        if (!writeOrCheck(dir + "/" + word, text, check, "the table", differ))
            return 1;
    }
    return differ != 0 ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && (std::strcmp(argv[1], "--profiles") == 0 || std::strcmp(argv[1], "--check-profiles") == 0))
        return profiles(std::strcmp(argv[1], "--check-profiles") == 0, argv[2], argv[3]);
    bool check = argc > 1 && std::strcmp(argv[1], "--check") == 0;
    int first = check ? 2 : 1;
    if (argc < first + 3) {
        std::cerr << "usage: platlists [--check] PLATFORMS STANDARDS DIR [NAME...]\n";
        return 2;
    }
    const char *platformsPath = argv[first], *standardsPath = argv[first + 1];
    std::string dir = argv[first + 2];
    std::set<std::string> only(argv + first + 3, argv + argc);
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
        if (!only.empty() && only.count(p.name) == 0)
            continue;
        std::string installed = installedVersion(p);
        if (installed != p.version) {
            std::cerr << "platlists: the " << p.name << " list is made from " << p.release << " (" << p.version
                      << "); installed is " << (installed.empty() ? "none" : installed) << "\n";
            if (check)
                return 77;
            return 1;
        }
        // Each header once as it is, and once with each emulation macro.
        StdEntry none;
        std::vector<StdEntry> emulated(p.emulations.size());
        for (size_t i = 0; i < p.emulations.size(); ++i)
            emulated[i].options = {"-D" + p.emulations[i]};
        std::vector<CollectJob> jobs;
        for (const StdEntry *e : [&] {
                 std::vector<const StdEntry *> all = {&none};
                 for (const StdEntry &s : emulated)
                     all.push_back(&s);
                 return all;
             }())
            for (const std::string &h : probed) {
                if (p.unprobed.count(h) != 0)
                    continue;
                jobs.push_back({&p.setup, e, h, {}, false, false, {}, {}, true, p.availability, {}, {}});
            }
        collectAll(jobs);
        Versions v;
        size_t n = jobs.size() / (p.emulations.size() + 1);
        std::set<std::string> plain; // what a unit sees without the macros
        for (size_t i = 0; i < n; ++i)
            if (!jobs[i].missing)
                plain.insert(jobs[i].names.begin(), jobs[i].names.end());
        for (size_t i = 0; i < n; ++i) {
            CollectJob &base = jobs[i];
            for (size_t m = 0; m < p.emulations.size(); ++m) {
                CollectJob &with = jobs[(m + 1) * n + i];
                if (with.missing)
                    continue;
                if (base.failed && !with.failed)
                    v.headerNeeds[base.header] = p.emulations[m];
                for (const std::string &name : with.names)
                    if (plain.count(name) == 0)
                        v.needs.emplace(name, p.emulations[m]);
                if (base.missing) {
                    v.headerNeeds[base.header] = p.emulations[m];
                    base = with;
                    continue;
                }
                base.names.insert(with.names.begin(), with.names.end());
                base.own.insert(with.own.begin(), with.own.end());
                base.files.insert(with.files.begin(), with.files.end());
            }
        }
        jobs.resize(n);
        std::set<std::string> missing, names;
        for (const CollectJob &j : jobs) {
            if (j.missing) {
                missing.insert(j.header);
                continue;
            }
            names.insert(j.names.begin(), j.names.end());
            for (const auto &[name, ver] : j.since) {
                auto &s = v.since[name];
                if (s.empty() || compareVersions(ver, s) < 0)
                    s = ver;
            }
            for (const auto &[name, macro] : j.needs)
                v.needs.emplace(name, macro);
        }
        // Only the names the list holds.
        for (auto *of : {&v.since, &v.needs})
            for (auto it = of->begin(); it != of->end();)
                it = names.count(it->first) != 0 ? std::next(it) : of->erase(it);
        exportVersions(p, names, v);
        std::string text = listText(p, makeEntries(jobs), missing, v), path = dir + "/" + p.name + ".plat";
        if (!writeOrCheck(path, text, check, "the headers", differ))
            return 1;
        if (check)
            continue;
        std::cout << p.name << ": " << jobs.size() - missing.size() << " headers, " << missing.size()
                  << " missing\n";
    }
    return differ != 0 ? 1 : 0;
}
