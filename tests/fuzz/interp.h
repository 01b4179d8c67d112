// The interpreter the command targets share, created once per process with
// the commands of the message database, the API database and file arrays,
// and calls of a command procedure with an argument vector.
#ifndef QV_FUZZ_INTERP_H
#define QV_FUZZ_INTERP_H

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <tcl.h>

#include "apidb/apidb.h"
#include "fuzz_common.h"
#include "common/file_table.h"
#include "filearray/filearray.h"
#include "msgdb/msgdb.h"

namespace fz {

inline Tcl_Interp *interp()
{
    static Tcl_Interp *in = [] {
        // The start-up annotation file is a fixture of its own target.
        unsetenv("QUOVIS");
        Tcl_Interp *i = Tcl_CreateInterp();
        if (MSGDB_Init(i) != TCL_OK || APIDB_Init(i) != TCL_OK || Mph_Init(i) != TCL_OK)
            std::abort();
        return i;
    }();
    return in;
}

// Calls the command registered as name with the words, as the interpreter
// would. The result stays in the interpreter.
inline int call(Tcl_Interp *interp, const std::vector<std::string> &words)
{
    Tcl_CmdInfo info;
    if (words.empty() || !Tcl_GetCommandInfo(interp, words[0].c_str(), &info) || info.proc == nullptr)
        std::abort();
    std::vector<const char *> argv;
    for (const std::string &w : words)
        argv.push_back(w.c_str());
    argv.push_back(nullptr);
    Tcl_ResetResult(interp);
    return info.proc(info.clientData, interp, static_cast<int>(words.size()), argv.data());
}

// The command's name, then the pieces of line between the separators.
inline std::vector<std::string> words_of(const std::string &command, std::string_view line,
                                         char sep)
{
    std::vector<std::string> w{command};
    for (std::string_view piece : split(line, std::string_view(&sep, 1)))
        w.emplace_back(piece);
    return w;
}

// The result as numbers separated by blanks; empty when the result is.
inline std::vector<unsigned long> numbers(Tcl_Interp *interp)
{
    std::vector<unsigned long> out;
    const char *p = Tcl_GetStringResult(interp);
    char *end = nullptr;
    for (;;) {
        unsigned long n = std::strtoul(p, &end, 10);
        if (end == p)
            return out;
        out.push_back(n);
        p = end;
    }
}

inline std::string result(Tcl_Interp *interp)
{
    return Tcl_GetStringResult(interp);
}

} // namespace fz

#endif
