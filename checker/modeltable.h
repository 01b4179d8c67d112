// The data models the checker evaluates and each standard type's width and
// base type on them, as the compilers of each model give them
// (modeltable.inc, made by tools/datamodels/modeltable.sh).
#ifndef TCHK_MODELTABLE_H
#define TCHK_MODELTABLE_H

#include <string>

// The models, as bits of a set. LP64 is also the models' reference: the
// front end parses for x86_64 Linux. Under MODEL_UCHAR only plain char
// changes (ARM and POWER Linux are LP64).
enum { MODEL_ILP32 = 1, MODEL_LP64 = 2, MODEL_LLP64 = 4, MODEL_UCHAR = 8, MODEL_ALL = 15 };
enum { MODEL_COUNT = 3 };   // the models of the table: ILP32, LP64, LLP64

struct ModelType {
    const char *base;    // "unsigned long long"
    int bits;
    const char *origin;  // the ABI and the C library it comes from
};

struct ModelEntry {
    const char *name;    // "size_t", or "long", "pointer", "long double"
    ModelType on[MODEL_COUNT];
};

// The entry of a standard type, or null.
const ModelEntry *modelEntry(const std::string &name);

// The bit of the table's i-th model, and a model's name as messages give it:
// "LLP64 (Windows x64)".
int modelBit(int i);
const char *modelLabel(int bit);

// The words of --data-models: "ilp32,lp64" into a set; answers the problem,
// or "".
std::string parseModels(const std::string &list, int &set);

// "ILP32 (i386) and LLP64 (Windows x64)".
std::string modelList(int set);

#endif
