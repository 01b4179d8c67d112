// The C front end: turns the options, the mode and the input into a parsed
// translation unit of libclang.
#ifndef TCHK_FRONTEND_H
#define TCHK_FRONTEND_H

#include "envfiles.h"
#include "options.h"

#include <clang-c/Index.h>

#include <string>
#include <vector>

struct FrontEnd {
    CXIndex index = nullptr;
    CXTranslationUnit tu = nullptr;
    std::vector<std::string> args;  // the front end's arguments, for -vb
    std::string startupFile;        // temporary file of the -startup lines, removed by feClose
    std::string mainText;           // the input with the -f inclusions appended
    unsigned errors = 0;            // diagnostics of severity error or fatal
    bool fatal = false;             // a fatal error stopped the front end
};

// The front end's arguments for these options and mode (without the input).
// The real paths of the program's search directories (-I, -iquote; not
// the platform's own) and of the system ones (-isystem, -idirafter).
void searchDirectories(const TchkOptions &opts, std::vector<std::string> &program,
                       std::vector<std::string> &system);
// Whether path lies where the platform and its libraries install headers
// (/usr/include, /usr/local/include).
bool installedPath(const std::string &path);

// Whether a header the front end calls a system header is the program's:
// it lies in a program directory and in no system one. A system header
// that includes <unistd.h> makes the program's replacement unistd.h (found
// through -I) a system header to the front end; it is the program's still.
bool programHeader(const std::string &realPath, const std::vector<std::string> &program,
                   const std::vector<std::string> &system);

// The dialect the front end parses in ("gnu89", "c99", ...).
std::string frontEndDialect(const TchkOptions &opts, const ModeInfo &mode);
std::vector<std::string> frontEndArgs(const TchkOptions &opts, const ModeInfo &mode);

// Parses input. Answers an empty text, or the problem.
std::string feParse(FrontEnd &fe, const TchkOptions &opts, const ModeInfo &mode, const std::string &input);
void feClose(FrontEnd &fe);

// The text of a libclang string, which it then disposes of; empty for none.
std::string cxText(CXString s);

#endif
