// What a libc's header declares under a standard's macros, read with
// libclang.
#ifndef STDLISTS_COLLECT_H
#define STDLISTS_COLLECT_H

#include "stdtable.h"

#include <map>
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
    bool failed = false;         // the headers stopped the unit with an error (#error)
    std::set<std::string> files; // the files the unit read, as paths
    std::set<std::string> own;   // the names declared in the header's own file
    // A platform list's job keeps the reserved names platformReserved keeps
    // too; a standard list holds public names only.
    bool platform = false;
    // The platform whose availability attributes the job reads ("macos"),
    // or "": what they mark unavailable there is left out, and since gets
    // the version that introduced each name that has one.
    std::string availability;
    std::map<std::string, std::string> since;
    // A platform list's name declared deprecated with a message that asks
    // for a macro
    // ("compile with -D_WASI_EMULATED_GETPID"): the name -> that macro.
    std::map<std::string, std::string> needs;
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
    Entry,  // a function or variable with external linkage
    Macro,
    Member, // of a struct or union
    Other,  // a type, tag or enumerator, or a function of the headers' own (static inline)
};

// Whether a platform list keeps a reserved name (an identifier publicName
// refuses), which a program can use on that platform. A function or variable
// with external linkage is one of the library's entry points, however
// spelled (__errno_location, __ctype_b_loc, the UCRT's _open). Any other name
// is kept when it is spelled with one underscore and a letter, as the
// implementations spell the extensions they offer (_PATH_BSHELL, _IOR,
// _NL_TIME_FIRST_WEEKDAY, the UCRT's _O_BINARY and struct _stat), unless it
// is a switch of the headers (machinery): a macro they test or undefine
// themselves, include guards and feature macros among them. Left out are
// the headers' own helpers, the names with two underscores that are no entry
// point (__THROW, __glibc_unlikely, static inline __bswap_32, __uint32_t),
// and the reserved members, a structure's internals (FILE's _IO_read_ptr and
// _fileno, padding such as __pad0), which would pass for the functions so
// spelled (the UCRT's _fileno).
bool platformReserved(const std::string &name, ReservedKind kind, bool machinery);

#endif
