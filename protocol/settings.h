// The one reader of settings files: the checker's mode and profile files,
// its standard and platform lists, and the tables the list makers read.
// A file is lines of words separated by white space; a line without words,
// or whose first word begins with '#', says nothing.
#ifndef QV_PROTOCOL_SETTINGS_H
#define QV_PROTOCOL_SETTINGS_H

#include <functional>
#include <string>
#include <vector>

struct SettingLine {
    const std::string &text;        // the line as read, without its newline
    std::vector<std::string> words; // at least one
    int number;                     // from 1

    // The text after the first k words, the white space before it skipped.
    std::string rest(size_t k) const;
};

// Calls take for every line of path that says something, in order. Answers
// "" or the first problem: take's, as "path:N: problem", or, for a file
// that cannot be read, "cannot read " what "'path'".
std::string readSettingLines(const std::string &path, const std::string &what,
                             const std::function<std::string(const SettingLine &)> &take);

// Two dotted versions compared number by number ("2.9" before "2.17"):
// -1, 0 or 1.
int compareVersions(const std::string &a, const std::string &b);

#endif
