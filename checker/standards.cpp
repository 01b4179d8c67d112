// A list is a text file: "standard NAME", "year N" and "title TEXT" lines,
// then "header H" lines each followed by the identifiers of that header,
// separated by white space over as many lines as needed; "#" starts a comment.
#include "standards.h"

#include "settings.h"

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

std::string headerKey(const std::string &header)
{
    std::string key = header;
    if (key.size() > 2 && key.compare(key.size() - 2, 2, ".h") == 0)
        key.resize(key.size() - 2);
    std::replace(key.begin(), key.end(), '/', '.');
    return key;
}

namespace {

// What the checker knows of each standard beyond its list: its family, and
// the feature-test macro (or, for ISO C, the value of __STDC_VERSION__) under
// which the standard's headers declare its interfaces.
struct KnownStandard {
    const char *name;
    StandardFamily family;
    const char *macro;
};

const KnownStandard known[] = {
    {"ansi", FAMILY_ISO_C, "__STDC__"},
    {"c95", FAMILY_ISO_C, "__STDC_VERSION__ 199409L"},
    {"c99", FAMILY_ISO_C, "__STDC_VERSION__ 199901L"},
    {"c11", FAMILY_ISO_C, "__STDC_VERSION__ 201112L"},
    {"c23", FAMILY_ISO_C, "__STDC_VERSION__ 202311L"},
    {"posix", FAMILY_POSIX, "_POSIX_C_SOURCE 1"},
    {"posix1993", FAMILY_POSIX, "_POSIX_C_SOURCE 199309L"},
    {"posix1995", FAMILY_POSIX, "_POSIX_C_SOURCE 199506L"},
    {"posix2001", FAMILY_POSIX, "_POSIX_C_SOURCE 200112L"},
    {"posix2008", FAMILY_POSIX, "_POSIX_C_SOURCE 200809L"},
    {"posix2024", FAMILY_POSIX, "_POSIX_C_SOURCE 202405L"},
    {"xpg4", FAMILY_XOPEN, "_XOPEN_SOURCE"},
    {"unix95", FAMILY_XOPEN, "_XOPEN_SOURCE and _XOPEN_SOURCE_EXTENDED"},
    {"unix98", FAMILY_XOPEN, "_XOPEN_SOURCE 500"},
    {"xsi2001", FAMILY_XOPEN, "_XOPEN_SOURCE 600"},
    {"xsi2008", FAMILY_XOPEN, "_XOPEN_SOURCE 700"},
    {"xsi2024", FAMILY_XOPEN, "_XOPEN_SOURCE 800"},
};

const KnownStandard *knownStandard(const std::string &name)
{
    for (const KnownStandard &k : known)
        if (name == k.name)
            return &k;
    return nullptr;
}

} // namespace

std::string featureMacro(const std::string &standard)
{
    const KnownStandard *k = knownStandard(standard);
    return k != nullptr ? k->macro : "";
}

// One list as read, before the lists are put in order.
struct ListFile {
    StandardList std;
    std::vector<std::pair<std::string, std::string>> entries; // name, header
    std::vector<std::string> headers;
    std::vector<std::pair<std::string, std::string>> withdrawn; // name, header
};

static std::string readList(const std::string &path, ListFile &list)
{
    std::string header;
    bool withdrawing = false; // under "withdrawn H": names the standard took away
    std::string problem = readSettingLines(path, "standard list ", [&](const SettingLine &line) -> std::string {
        const std::vector<std::string> &w = line.words;
        const std::string &first = w[0];
        if (first == "withdrawn") {
            if (w.size() < 2)
                return "withdrawn without a header";
            header = w[1];
            withdrawing = true;
        } else if (first == "standard") {
            if (w.size() < 2 || w[1].find('.') != std::string::npos)
                return "bad standard name";
            list.std.name = w[1];
        } else if (first == "year") {
            if (w.size() < 2 || !(std::istringstream(w[1]) >> list.std.year) || list.std.year <= 0)
                return "bad year";
        } else if (first == "title") {
            list.std.title = line.rest(1);
        } else if (first == "header") {
            if (withdrawing)
                return "header after the withdrawn names";
            if (w.size() < 2)
                return "header without a name";
            header = w[1];
            list.headers.push_back(header);
        } else {
            if (header.empty())
                return "identifier '" + first + "' before the first header";
            for (const std::string &name : w)
                (withdrawing ? list.withdrawn : list.entries).emplace_back(name, header);
        }
        return "";
    });
    if (!problem.empty())
        return problem;
    if (list.std.name.empty() || list.std.year == 0)
        return path + ": no standard name or year";
    if (const KnownStandard *k = knownStandard(list.std.name))
        list.std.family = k->family;
    return "";
}

static std::string loadLists(const std::vector<std::string> &paths, StandardSet &set)
{
    std::vector<ListFile> lists;
    for (const std::string &p : paths) {
        ListFile l;
        std::string problem = readList(p, l);
        if (!problem.empty())
            return problem;
        bool dup = false;
        for (const ListFile &o : lists)
            dup = dup || o.std.name == l.std.name;
        if (!dup)
            lists.push_back(std::move(l));
    }
    std::stable_sort(lists.begin(), lists.end(), [](const ListFile &a, const ListFile &b) {
        if (a.std.year != b.std.year)
            return a.std.year < b.std.year;
        return a.std.family != b.std.family ? a.std.family < b.std.family : a.std.name < b.std.name;
    });
    set = StandardSet();
    for (size_t i = 0; i < lists.size(); ++i) {
        set.standards.push_back(lists[i].std);
        for (const auto &e : lists[i].entries) {
            set.names[e.first].emplace_back(static_cast<int>(i), e.second);
            set.headerNames[e.second].insert(e.first);
        }
        for (const auto &e : lists[i].withdrawn)
            set.withdrawn[e.first].emplace_back(static_cast<int>(i), e.second);
        for (const std::string &h : lists[i].headers) {
            std::vector<int> &has = set.headers[h];
            if (has.empty() || has.back() != static_cast<int>(i))
                has.push_back(static_cast<int>(i));
        }
    }
    return "";
}

std::string loadStandardFiles(const std::vector<std::string> &paths, StandardSet &set)
{
    return loadLists(paths, set);
}

// The files named "*ext" in the directories, the first directory holding a
// name winning, each directory's in the order of their names.
static std::vector<std::string> filesEnding(const std::vector<std::string> &dirs, const std::string &ext)
{
    std::set<std::string> seen;
    std::vector<std::string> paths;
    for (const std::string &d : dirs) {
        DIR *dir = opendir(d.c_str());
        if (dir == nullptr)
            continue;
        std::vector<std::string> files;
        while (dirent *e = readdir(dir)) {
            std::string name = e->d_name;
            if (name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0 &&
                seen.insert(name).second)
                files.push_back(name);
        }
        closedir(dir);
        std::sort(files.begin(), files.end());
        for (const std::string &f : files)
            paths.push_back(d + "/" + f);
    }
    return paths;
}

std::string loadStandards(const std::vector<std::string> &dirs, StandardSet &set)
{
    return loadLists(filesEnding(dirs, ".std"), set);
}

std::string loadPlatformNames(const std::vector<std::string> &dirs, std::unordered_set<std::string> &names)
{
    for (const std::string &path : filesEnding(dirs, ".plat")) {
        PlatformList list;
        std::string problem = loadPlatformFile(path, list);
        if (!problem.empty())
            return problem;
        for (const auto &[header, visible] : list.visible)
            names.insert(visible.begin(), visible.end());
    }
    return "";
}

void attributeParts(const StandardSet &set, const std::string &name, const std::string &entry,
                    const std::set<std::string> &included, std::string &standard, std::string &header)
{
    auto it = set.names.find(name);
    if (it == set.names.end()) {
        standard = "platform";
        header = entry;
        return;
    }
    // Entries are in the order of the standards, each standard's headers as
    // its list gives them: the first entry that passes a test is the
    // earliest standard's.
    const std::pair<int, std::string> *chosen = nullptr;
    for (const auto &e : it->second)
        if (chosen == nullptr && e.second == entry)
            chosen = &e;
    for (const auto &e : it->second)
        if (chosen == nullptr && included.count(e.second) != 0)
            chosen = &e;
    if (chosen == nullptr)
        chosen = &it->second.front();
    standard = set.standards[static_cast<size_t>(chosen->first)].name;
    header = chosen->second;
}

std::string dottedName(const std::string &standard, const std::string &header, const std::string &name)
{
    return standard + "." + headerKey(header) + "." + name;
}

std::string baseStandard(const StandardSet &set, const std::string &name)
{
    auto it = set.names.find(name);
    if (it == set.names.end() || set.standards[static_cast<size_t>(it->second.front().first)].family != FAMILY_XOPEN)
        return "";
    for (const auto &e : it->second) {
        const StandardList &s = set.standards[static_cast<size_t>(e.first)];
        if (s.family == FAMILY_ISO_C || s.family == FAMILY_POSIX)
            return s.name;
    }
    return "";
}

static bool inProfile(const std::vector<int> &profile, int standard)
{
    for (int p : profile)
        if (p == standard)
            return true;
    return false;
}

// The standard of the profile, as late as entry's or later, that withdrew
// the name of entry from its header; -1 for none. Standards are in order of
// years, so a later one has a greater index.
static int withdrawer(const StandardSet &set, const std::vector<int> &profile, const std::string &name,
                      const std::pair<int, std::string> &entry)
{
    int by = -1;
    auto w = set.withdrawn.find(name);
    if (w != set.withdrawn.end())
        for (const auto &x : w->second)
            if (x.second == entry.second && x.first >= entry.first && inProfile(profile, x.first))
                by = std::max(by, x.first);
    return by;
}

bool profileHas(const StandardSet &set, const std::vector<int> &profile, const std::string &name)
{
    auto it = set.names.find(name);
    if (it != set.names.end())
        for (const auto &e : it->second)
            if (inProfile(profile, e.first) && withdrawer(set, profile, name, e) < 0)
                return true;
    return false;
}

// Whether every entry of name in the profile (in header only, unless it is
// empty) was withdrawn; by becomes the latest standard that withdrew one.
static bool allWithdrawn(const StandardSet &set, const std::vector<int> &profile, const std::string &name,
                         const std::string &header, int &by)
{
    auto it = set.names.find(name);
    if (it == set.names.end())
        return true;
    for (const auto &e : it->second) {
        if ((!header.empty() && e.second != header) || !inProfile(profile, e.first))
            continue;
        int w = withdrawer(set, profile, name, e);
        if (w < 0)
            return false;
        by = std::max(by, w);
    }
    return true;
}

std::string profileWithdrew(const StandardSet &set, const std::vector<int> &profile, const std::string &name)
{
    int by = -1;
    if (!allWithdrawn(set, profile, name, "", by) || by < 0)
        return "";
    return set.standards[static_cast<size_t>(by)].name;
}

std::string profileWithdrewHeader(const StandardSet &set, const std::vector<int> &profile, const std::string &header)
{
    auto h = set.headerNames.find(header);
    if (h == set.headerNames.end())
        return "";
    int by = -1;
    for (const std::string &name : h->second)
        if (!allWithdrawn(set, profile, name, header, by))
            return "";
    return by < 0 ? "" : set.standards[static_cast<size_t>(by)].name;
}

bool profileHasHeader(const StandardSet &set, const std::vector<int> &profile, const std::string &header)
{
    auto it = set.headers.find(header);
    if (it != set.headers.end())
        for (int s : it->second)
            if (inProfile(profile, s))
                return true;
    return false;
}

// A platform list: "platform NAME", "release TEXT", "missing H..." lines,
// then "header H" lines each followed by "also G..." lines (headers whose
// names H shows whole) and indented lines of the names H itself adds.
std::string loadPlatformFile(const std::string &path, PlatformList &list)
{
    // A list that cannot be read leaves the one given as it was.
    if (!std::ifstream(path))
        return "cannot read platform list '" + path + "'";
    std::unordered_map<std::string, std::vector<std::string>> also;
    std::string header;
    list = PlatformList();
    std::string problem = readSettingLines(path, "platform list ", [&](const SettingLine &line) -> std::string {
        bool names = line.text[0] == ' ' || line.text[0] == '\t';
        if (names && header.empty())
            return "names before the first header";
        const std::string &first = line.words[0];
        // The words after the first; on an indented line, every word.
        std::vector<std::string> words(line.words.begin() + (names ? 0 : 1), line.words.end());
        if (names) {
            list.visible[header].insert(words.begin(), words.end());
        } else if (first == "platform" && words.size() == 1) {
            list.name = words[0];
        } else if (first == "release" && !words.empty()) {
            list.release = line.rest(1);
        } else if (first == "missing") {
            list.missing.insert(words.begin(), words.end());
        } else if (first == "versions" && words.size() >= 2) {
            list.title = words[0];
            for (size_t i = 1; i < words.size(); ++i)
                list.versionNoun += (i > 1 ? " " : "") + words[i];
        } else if (first == "since" && words.size() >= 2) {
            for (size_t i = 1; i < words.size(); ++i)
                list.since[words[i]] = words[0];
        } else if (first == "libc" && words.size() >= 3) {
            for (size_t i = 2; i < words.size(); ++i) {
                list.libcFrom[words[i]] = words[0];
                list.library[words[i]] = words[1];
            }
        } else if ((first == "needs" || first == "headerneeds") && words.size() >= 2) {
            for (size_t i = 1; i < words.size(); ++i)
                (first == "needs" ? list.needs : list.headerNeeds)[words[i]] = words[0];
        } else if (first == "header" && words.size() == 1) {
            header = words[0];
            list.visible[header];
        } else if (first == "also" && !header.empty()) {
            also[header].insert(also[header].end(), words.begin(), words.end());
        } else {
            return "cannot read the line";
        }
        return "";
    });
    if (!problem.empty())
        return problem;
    if (list.name.empty() || list.release.empty())
        return path + ": no platform name or release";
    // A header sees what the headers it shows whole see, to any depth.
    std::set<std::string> done;
    std::function<std::string(const std::string &, int)> close = [&](const std::string &h, int depth) -> std::string {
        if (done.count(h) != 0)
            return "";
        if (depth > 64)
            return path + ": the headers of '" + h + "' show each other";
        auto shown = also.find(h);
        if (shown == also.end()) {
            done.insert(h);
            return "";
        }
        for (const std::string &g : shown->second) {
            if (list.visible.count(g) == 0)
                return path + ": '" + h + "' shows the unknown header '" + g + "'";
            std::string problem = close(g, depth + 1);
            if (!problem.empty())
                return problem;
            const std::set<std::string> &from = list.visible[g];
            list.visible[h].insert(from.begin(), from.end());
        }
        done.insert(h);
        return "";
    };
    for (const auto &[h, names] : also) {
        std::string problem = close(h, 0);
        if (!problem.empty())
            return problem;
    }
    return "";
}

std::string loadPlatform(const std::vector<std::string> &dirs, const std::string &name, PlatformList &list)
{
    for (const std::string &d : dirs) {
        std::string path = d + "/" + name + ".plat";
        if (std::ifstream(path))
            return loadPlatformFile(path, list);
    }
    return "no platform list '" + name + ".plat' in the environment directories";
}

std::string neededVersion(const PlatformList &list, const std::string &name)
{
    if (list.version.empty())
        return "";
    auto it = list.since.find(name);
    return it != list.since.end() && compareVersions(list.version, it->second) < 0 ? it->second : "";
}

Availability platformHasHeader(const PlatformList &list, const std::string &header)
{
    if (list.missing.count(header) != 0)
        return PLATFORM_LACKS;
    return list.visible.count(header) != 0 ? PLATFORM_HAS : PLATFORM_UNKNOWN;
}

Availability platformHas(const PlatformList &list, const std::string &header, const std::string &name)
{
    auto it = list.visible.find(header);
    if (it == list.visible.end())
        return list.missing.count(header) != 0 ? PLATFORM_LACKS : PLATFORM_UNKNOWN;
    return it->second.count(name) != 0 ? PLATFORM_HAS : PLATFORM_LACKS;
}
