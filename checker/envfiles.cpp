// Mode and profile files are short keyword files: one setting per line,
// "#" starts a comment line, words separated by white space.
#include "envfiles.h"

#include "options.h"
#include "settings.h"

#include <sys/stat.h>

#include <cstdlib>

std::vector<std::string> envDirectories(const std::vector<std::string> &extra, const char *argv0)
{
    std::vector<std::string> dirs = extra;
    const char *root = std::getenv("TCCDIR");
    if (root != nullptr && *root != '\0') {
        dirs.push_back(std::string(root) + "/lin_i386/env");
    } else {
        // Run by hand: the env directory beside the program's bin directory.
        std::string self = argv0 != nullptr ? argv0 : "";
        size_t slash = self.rfind('/');
        std::string bin = slash == std::string::npos ? "." : self.substr(0, slash);
        dirs.push_back(bin + "/../env");
    }
    if (const char *more = std::getenv("TCCENV")) {
        std::string text = more;
        size_t start = 0;
        while (start < text.size()) {
            size_t colon = text.find(':', start);
            if (colon == std::string::npos)
                colon = text.size();
            if (colon == start)
                break;
            dirs.push_back(text.substr(start, colon - start));
            start = colon + 1;
        }
    }
    return dirs;
}

std::string findEnvFile(const std::vector<std::string> &dirs, const std::string &name)
{
    struct stat st;
    for (const std::string &d : dirs) {
        std::string path = d + "/" + name;
        if (stat(path.c_str(), &st) == 0)
            return path;
    }
    return "";
}

// Calls take(words) for every setting line of the file; stops at the first
// problem take answers.
template <typename Take>
static std::string readSettings(const std::string &path, Take take)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return "'" + path + "' is not a file";
    return readSettingLines(path, "", [&](const SettingLine &line) { return take(line.words); });
}

std::string readMode(const std::vector<std::string> &dirs, const std::string &mode, ModeInfo &info)
{
    if (mode.find('/') != std::string::npos)
        return "invalid compilation mode '" + mode + "'";
    std::string path = findEnvFile(dirs, "X" + mode);
    if (path.empty())
        return "unknown compilation mode '" + mode + "'";
    info.name = mode;
    return readSettings(path, [&](const std::vector<std::string> &w) -> std::string {
        static const char *const dialects[] = {"c89", "gnu89", "c99", "gnu99", "c11", "gnu11",
                                               "c17", "gnu17", "c23", "gnu23", nullptr};
        if (w[0] == "dialect" && w.size() == 2) {
            if (!checkWordIn(dialects, w[1].c_str()))
                return "unknown dialect '" + w[1] + "'";
            info.dialect = w[1];
        } else if (w[0] == "pedantic" && w.size() == 2 && (w[1] == "on" || w[1] == "off")) {
            info.pedantic = w[1] == "on";
        } else if (w[0] == "check" && w.size() == 3) {
            if (!checkWordIn(tchk_checks, w[1].c_str()))
                return "unknown check '" + w[1] + "'";
            if (!checkWordIn(check_status, w[2].c_str()))
                return "unknown check status '" + w[2] + "'";
            info.checks[w[1]] = w[2];
        } else {
            return "cannot read the setting '" + w[0] + "'";
        }
        return "";
    });
}

std::string readProfile(const std::vector<std::string> &dirs, const std::string &profile,
                        ProfileInfo &info)
{
    if (profile.find('/') != std::string::npos)
        return "invalid profile name '" + profile + "'";
    std::string path = findEnvFile(dirs, profile);
    if (path.empty())
        return "unknown profile '" + profile + "'";
    info.name = profile;
    std::string problem = readSettings(path, [&](const std::vector<std::string> &w) -> std::string {
        if (w[0] == "platform" && (w.size() == 2 || w.size() == 3)) {
            info.platform = w[1];
            info.platformVersion = w.size() == 3 ? w[2] : "";
            return "";
        }
        if (w[0] != "standards" || w.size() < 2)
            return "cannot read the setting '" + w[0] + "'";
        info.standards.assign(w.begin() + 1, w.end());
        return "";
    });
    if (problem.empty() && info.standards.empty() && info.platform.empty())
        return path + ": names no standards";
    return problem;
}

std::string readPlatformMacros(const std::vector<std::string> &dirs, PlatformMacros &table)
{
    // An environment without the table, as one without standard lists,
    // knows no platform: every branch on a platform macro counts.
    table = PlatformMacros();
    std::string path = findEnvFile(dirs, "platform-macros");
    if (path.empty())
        return "";
    bool named = false;
    std::string problem = readSettings(path, [&](const std::vector<std::string> &w) -> std::string {
        if (w[0] == "platforms" && w.size() >= 2 && !named) {
            named = true;
            table.platforms.assign(w.begin() + 1, w.end());
            return "";
        }
        if (w[0] != "macro" || w.size() < 2 || !named)
            return "cannot read the setting '" + w[0] + "'";
        if (table.macros.count(w[1]) != 0)
            return "the macro '" + w[1] + "' is given twice";
        for (size_t i = 2; i < w.size(); ++i) {
            bool known = false;
            for (const std::string &p : table.platforms)
                known = known || p == w[i];
            if (!known)
                return "the macro '" + w[1] + "' names the platform '" + w[i] + "', which the platforms line does not";
        }
        table.macros[w[1]].assign(w.begin() + 2, w.end());
        return "";
    });
    if (problem.empty() && !named)
        return path + ": names no platforms";
    return problem;
}
