// The checks the front end has no warning for, made on the parsed unit:
// convert_int_explicit (casts to a narrower integer type), complete_struct
// (tags used but never completed) and discard_func_ret (function results
// thrown away).
#ifndef TCHK_ASTCHECKS_H
#define TCHK_ASTCHECKS_H

#include "diagnostics.h"

#include <clang-c/Index.h>

#include <string>

void astChecks(CXTranslationUnit tu, const CheckLevels &levels, const std::string &cwd, const std::string &hidden,
               Findings &out);

#endif
