// The standard lists: per standard, per header, the identifiers the standard
// defines. They decide which standard and header an API reference names.
#ifndef TCHK_STANDARDS_H
#define TCHK_STANDARDS_H

#include <set>
#include <string>
#include <unordered_map>
#include <vector>

struct StandardList {
    std::string name;   // "ansi"
    int year = 0;       // orders attribution: the earliest standard wins
    std::string title;
};

struct StandardSet {
    std::vector<StandardList> standards;   // sorted by year, then name
    // name -> (standard index, header as written in the list, "sys/types.h")
    std::unordered_map<std::string, std::vector<std::pair<int, std::string>>> names;
    // header as written -> the standards that have it, earliest first
    std::unordered_map<std::string, std::vector<int>> headers;
};

// Reads every "<name>.std" file of the directories (the first directory
// holding a name wins). Answers an empty text, or the problem.
std::string loadStandards(const std::vector<std::string> &dirs, StandardSet &set);

// Reads the given lists into set. Answers an empty text, or the problem.
std::string loadStandardFiles(const std::vector<std::string> &paths, StandardSet &set);

// The dotted identifier of an API reference to name: the earliest standard
// that defines it and, of that standard's headers listing it, the one the
// program included (entry), else one of the others it included (included),
// else the first. A name of no standard belongs to "platform" with entry.
std::string attribute(const StandardSet &set, const std::string &name, const std::string &entry,
                      const std::set<std::string> &included);

// The same attribution in parts: the standard's name and the header as
// written ("sys/types.h").
void attributeParts(const StandardSet &set, const std::string &name, const std::string &entry,
                    const std::set<std::string> &included, std::string &standard, std::string &header);

// Whether a standard of the profile (indices into set.standards) lists name,
// or has header.
bool profileHas(const StandardSet &set, const std::vector<int> &profile, const std::string &name);
bool profileHasHeader(const StandardSet &set, const std::vector<int> &profile, const std::string &header);

// "sys/types.h" -> "sys.types".
std::string headerKey(const std::string &header);

#endif
