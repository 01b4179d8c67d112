// The standard lists: per standard, per header, the identifiers the standard
// defines. They decide which standard and header an API reference names.
#ifndef TCHK_STANDARDS_H
#define TCHK_STANDARDS_H

#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// Standards of one year are ordered by family: ISO C first, the POSIX base
// (which builds on it) next, then X/Open and its XSI option (which build on
// both), then any other list.
enum StandardFamily { FAMILY_ISO_C, FAMILY_POSIX, FAMILY_XOPEN, FAMILY_OTHER };

struct StandardList {
    std::string name;   // "ansi"
    int year = 0;       // orders attribution: the earliest standard wins
    std::string title;
    StandardFamily family = FAMILY_OTHER;
};

struct StandardSet {
    std::vector<StandardList> standards;   // sorted by year, family, then name
    // name -> (standard index, header as written in the list, "sys/types.h")
    std::unordered_map<std::string, std::vector<std::pair<int, std::string>>> names;
    // header as written -> the standards that have it, earliest first
    std::unordered_map<std::string, std::vector<int>> headers;
    // name -> (standard index, header) of the standards that withdrew the
    // name from that header, which an earlier standard lists there
    std::unordered_map<std::string, std::vector<std::pair<int, std::string>>> withdrawn;
    // header as written -> every name a list gives it
    std::unordered_map<std::string, std::set<std::string>> headerNames;
};

// Reads every "<name>.std" file of the directories (the first directory
// holding a name wins). Answers an empty text, or the problem.
std::string loadStandards(const std::vector<std::string> &dirs, StandardSet &set);

// Reads the given lists into set. Answers an empty text, or the problem.
std::string loadStandardFiles(const std::vector<std::string> &paths, StandardSet &set);

// The standard and header (as written, "sys/types.h") of an API reference
// to name. The header is the one through which the program reached the
// declaration (entry) when a list has the name there, else a header the
// program included (included) that a list has it in, else the header of the
// earliest standard that defines it. The standard is the earliest that
// defines the name in that header. A name of no standard belongs to
// "platform" with entry.
void attributeParts(const StandardSet &set, const std::string &name, const std::string &entry,
                    const std::set<std::string> &included, std::string &standard, std::string &header);

// Whether a standard of the profile (indices into set.standards) lists name
// and no standard of the profile as late or later withdrew it from that
// header, or has header.
bool profileHas(const StandardSet &set, const std::vector<int> &profile, const std::string &name);
// For a name the profile lists but withdrew everywhere it lists it: the
// standard of the profile that withdrew it last, else "".
std::string profileWithdrew(const StandardSet &set, const std::vector<int> &profile, const std::string &name);
bool profileHasHeader(const StandardSet &set, const std::vector<int> &profile, const std::string &header);
// For a header of the profile whose every name a standard of the profile
// withdrew (<utime.h> in POSIX.1-2024): the one that withdrew the last, else "".
std::string profileWithdrewHeader(const StandardSet &set, const std::vector<int> &profile, const std::string &header);

// For a name whose earliest standard is one of X/Open's: the earliest ISO C
// or POSIX standard that lists it too ("posix2008" for strdup), else "".
std::string baseStandard(const StandardSet &set, const std::string &name);

// How a program asks the platform's headers for the interfaces of a
// standard: "_POSIX_C_SOURCE 200809L" for posix2008; "" for one it does not
// know.
std::string featureMacro(const std::string &standard);

// A platform list: what a program sees on one platform (glibc, musl,
// windows), header by header.
struct PlatformList {
    std::string name;    // "windows"
    std::string release; // "mingw-w64 10.0 UCRT"
    std::set<std::string> missing; // headers probed that the platform lacks
    // header -> the names a unit that includes it sees there
    std::unordered_map<std::string, std::set<std::string>> visible;
    // The platform's versions: how messages name them ("macOS", "deployment
    // target"), the version that introduced a name, and the libc release
    // before which a program links a name from another library.
    std::string title, versionNoun;
    std::unordered_map<std::string, std::string> since, libcFrom, library;
    // The macro a name or header needs (WASI's emulations).
    std::unordered_map<std::string, std::string> needs, headerNeeds;
    // The version a profile holds the program to ("10.13"), or "".
    std::string version;
};


// The version that introduced name on the list's platform, when it is later
// than the version the profile holds the program to; else "".
std::string neededVersion(const PlatformList &list, const std::string &name);

// Reads the list "<name>.plat" of the first directory that has one.
// Answers an empty text, or the problem.
std::string loadPlatform(const std::vector<std::string> &dirs, const std::string &name, PlatformList &list);
std::string loadPlatformFile(const std::string &path, PlatformList &list);
// Every name of every platform list "<name>.plat" in the directories (the
// first directory holding a name wins). Answers an empty text, or the problem.
std::string loadPlatformNames(const std::vector<std::string> &dirs, std::unordered_set<std::string> &names);

// Whether the platform has name in header, or has header: the lists know
// only the headers they probed, and of others say nothing.
enum Availability { PLATFORM_HAS, PLATFORM_LACKS, PLATFORM_UNKNOWN };
Availability platformHas(const PlatformList &list, const std::string &header, const std::string &name);
Availability platformHasHeader(const PlatformList &list, const std::string &header);

// The dotted identifier standard.header.name ("posix.sys.types.pid_t").
std::string dottedName(const std::string &standard, const std::string &header, const std::string &name);

// "sys/types.h" -> "sys.types".
std::string headerKey(const std::string &header);

#endif
