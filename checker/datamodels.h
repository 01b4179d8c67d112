// The constructs whose meaning depends on the data model, evaluated on the
// one parse under ILP32, LP64, LLP64 and an unsigned plain char: format
// lengths, pointers in integers, shifts and constants beyond a 32-bit long,
// size_t into long, sizeof compared with numbers, char against negatives,
// wide characters beyond 16 bits. Each finding names the models it breaks
// on; what breaks on every model is the front end's plain warning.
#ifndef TCHK_DATAMODELS_H
#define TCHK_DATAMODELS_H

#include "diagnostics.h"

#include <clang-c/Index.h>

#include <string>

struct ModelSettings {
    int models = 0;           // the set of modeltable.h to evaluate; 0: none
    int level = LEVEL_WARN;
    bool fileOffset64 = false; // _FILE_OFFSET_BITS=64: a 64-bit off_t on ILP32
    bool time64 = false;       // _TIME_BITS=64: a 64-bit time_t on ILP32
};

// The evaluation rides on the indexer's walk: modelBegin makes its state
// (null when no model is evaluated), modelVisit takes each cursor of the
// program (IndexSettings::visitHook), modelEnd adds the findings to out and
// frees the state.
struct ModelWalk;
ModelWalk *modelBegin(CXTranslationUnit tu, const ModelSettings &settings, const std::string &cwd,
                      const std::string &hidden, Findings &out);
void modelVisit(void *walk, CXCursor c, CXCursor parent);
void modelEnd(ModelWalk *walk);

#endif
