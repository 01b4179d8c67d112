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
std::vector<std::string> frontEndArgs(const TchkOptions &opts, const ModeInfo &mode);

// Parses input. Answers an empty text, or the problem.
std::string feParse(FrontEnd &fe, const TchkOptions &opts, const ModeInfo &mode, const std::string &input);
void feClose(FrontEnd &fe);

// The text of a libclang string, which it then disposes of; empty for none.
std::string cxText(CXString s);

#endif
