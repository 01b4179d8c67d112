// The checker's environment: the directories holding its mode files,
// profiles and standard lists, and the readers of the first two.
#ifndef TCHK_ENVFILES_H
#define TCHK_ENVFILES_H

#include <map>
#include <string>
#include <vector>

// What a compilation mode selects.
struct ModeInfo {
    std::string name;                          // "a" for Xa; empty: no mode named
    std::string dialect = "gnu89";             // the C dialect of the front end
    bool pedantic = false;                     // strict conformance
    std::map<std::string, std::string> checks; // default statuses of the checks
};

// The standards a program must stay within.
struct ProfileInfo {
    std::string name;                    // empty: no profile named
    std::vector<std::string> standards;  // in the order the file gives them
    std::string platform;                // a platform profile: the platform list it checks against
    std::string platformVersion;         // and the version it is held to ("10.13", "2.17"), or ""
};

// Which platforms' compilers define each platform macro: the file
// "platform-macros", which the report's portability matrix reads too.
struct PlatformMacros {
    std::vector<std::string> platforms;                     // every platform it speaks for
    std::map<std::string, std::vector<std::string>> macros; // macro -> the platforms that define it
};

// The directories to search, in order: the -B directories, then the root's
// own (TCCDIR, or the one beside the program), then those of TCCENV up to its
// first empty component.
std::vector<std::string> envDirectories(const std::vector<std::string> &extra, const char *argv0);

// The first path dir/name that exists, or an empty text.
std::string findEnvFile(const std::vector<std::string> &dirs, const std::string &name);

// Read a mode file ("X" + mode) or profile file. Answer an empty text, or
// the problem.
std::string readMode(const std::vector<std::string> &dirs, const std::string &mode, ModeInfo &info);
std::string readProfile(const std::vector<std::string> &dirs, const std::string &profile,
                        ProfileInfo &info);

// Reads the platform-macro table of the environment (none: an empty
// table). Answers an empty text, or the problem.
std::string readPlatformMacros(const std::vector<std::string> &dirs, PlatformMacros &table);

#endif
