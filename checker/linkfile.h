// The link file (".k") of a per-file run: the file's external definitions,
// declarations and references with their types, read again by the link run.
#ifndef TCHK_LINKFILE_H
#define TCHK_LINKFILE_H

#include <string>
#include <vector>

struct LinkEntry {
    char kind;           // 'D' definition, 'W' weak definition, 'd' declaration, 'i' implicit
                         // declaration, 'r' reference
    std::string name;
    std::string file;    // as in the symbol file
    unsigned line = 0, column = 0;
    std::string type;    // empty for references
};

struct LinkFile {
    std::string source;  // absolute path of the checked file
    std::vector<LinkEntry> entries;
    // The front end did not get through the file: the entries are what it
    // saw, and the place is where it stopped (file as in the entries).
    bool incomplete = false;
    std::string stopFile;
    unsigned stopLine = 0, stopColumn = 0;
};

// The name of a per-file run's link file: the input with its extension
// replaced by ".k" (or ".k" appended).
std::string linkName(const std::string &input);

std::string writeLinkFile(const std::string &path, const LinkFile &lf);
std::string readLinkFile(const std::string &path, LinkFile &lf);

// The link run: reads every link file into read and, with an output name,
// writes them together into one (incomplete when any of them is); an
// operand that is a programs file (the build's link lines) gives programs,
// each the indices in read of its link files; an operand that is a pipe is
// a list of further operands, each ended by a NUL, read as they come until
// the pipe ends (its name is removed once it is open). Answers an empty
// text, or the first problem.
std::string linkRun(const std::vector<std::string> &files, const std::string &output, bool verbose,
                    std::vector<LinkFile> &read, std::vector<std::vector<size_t>> &programs);

#endif
