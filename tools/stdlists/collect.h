// What a libc's header declares under a standard's macros, read with
// libclang.
#ifndef STDLISTS_COLLECT_H
#define STDLISTS_COLLECT_H

#include "stdtable.h"

#include <set>
#include <string>
#include <vector>

struct LibcSetup {
    std::string name;                 // "musl"
    std::vector<std::string> options; // the front end's options that put its headers in place
};

struct CollectJob {
    const LibcSetup *libc;
    const StdEntry *standard;
    std::string header;
    std::set<std::string> names; // the public names visible after including header
    bool missing = false;        // the libc has no such header
    std::set<std::string> files; // the files the unit read, as paths
    std::set<std::string> own;   // the names declared in the header's own file
    // For a platform list: the headers probed, whose own files' reserved
    // names a program may use (platformReserved); null for a standard list,
    // which holds public names only.
    const std::set<std::string> *probed = nullptr;
};

// Whether path is the file of the standard header header ("sys/stat.h").
bool isHeaderFile(const std::string &path, const std::string &header);

// Runs every job, a few at once.
void collectAll(std::vector<CollectJob> &jobs);

// The names a translation unit holding only "#include <header>" sees,
// declared or defined by the headers (not the unit itself).
void collect(CollectJob &job);

// "2.36", from the libc's own macros, or "" if they are not there.
std::string glibcVersion(const LibcSetup &libc);

// "MAJOR.MINOR" from the values of two macros that header defines, or "".
std::string macroVersion(const LibcSetup &libc, const std::string &header, const std::string &majorMacro,
                         const std::string &minorMacro);

// The version of an installed Debian package without its revision, or "".
std::string packageVersion(const std::string &package);

// Whether name is one a program may see from a standard header: not
// reserved for the implementation, or one of the reserved spellings that the
// standards themselves define (_POSIX_VERSION, _SC_OPEN_MAX, _IOFBF, ...).
bool publicName(const std::string &name);

// What a reserved name's declaration is, for platformReserved.
enum class ReservedKind {
    Entry, // a function or variable with external linkage
    Macro,
    Other, // a type, tag, member or enumerator, or a function of the headers' own (static inline)
};

// Whether a platform list keeps a reserved name (an identifier publicName
// refuses). A function or variable with external linkage is one of the
// library's entry points wherever the headers declare it (__errno_location,
// __ctype_b_loc, the UCRT's _open). Any other name is kept when it is spelled
// with one underscore and a letter and a probed header's own file defines
// it (_PATH_BSHELL in <paths.h>, _NL_TIME_FIRST_WEEKDAY in <langinfo.h>),
// unless it is machinery: a macro the headers test or undefine (include
// guards, __need_size_t, the feature macros). The rest are the headers'
// helpers: names with two underscores that are no entry point (__THROW,
// __glibc_unlikely, static inline __bswap_32), and what internal headers
// (bits/, sys/cdefs.h) define to build the public names (__S_IFMT).
bool platformReserved(const std::string &name, ReservedKind kind, bool inProbedFile, bool machinery);

#endif
