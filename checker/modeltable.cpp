/*
 * Looks up the entry of a standard type in the generated table, reads a list of data-model words
 * into a set of bits, and writes such a set back as text. The names array holds each bit with its
 * word and label, so parsing and messages share one source.
 */
#include "modeltable.h"

namespace {

const ModelEntry table[] = {
#include "modeltable.inc"
};

struct ModelName {
    int bit;
    const char *word;
    const char *label;
};

const ModelName names[] = {
    {MODEL_ILP32, "ilp32", "ILP32 (i386)"},
    {MODEL_LP64, "lp64", "LP64 (x86_64 Linux)"},
    {MODEL_LLP64, "llp64", "LLP64 (Windows x64)"},
    {MODEL_UCHAR, "uchar", "unsigned char (ARM and POWER Linux)"},
};

} // namespace

const ModelEntry *modelEntry(const std::string &name)
{
    for (const ModelEntry &e : table)
        if (name == e.name)
            return &e;
    return nullptr;
}

// i must be a valid row of names, whose first MODEL_COUNT rows keep the order of ModelEntry::on.
int modelBit(int i)
{
    return names[i].bit;
}

const char *modelLabel(int bit)
{
    for (const ModelName &n : names)
        if (n.bit == bit)
            return n.label;
    return "?";
}

std::string parseModels(const std::string &list, int &set)
{
    set = 0;
    if (list == "none")
        return "";
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos)
            comma = list.size();
        std::string w = list.substr(start, comma - start);
        start = comma + 1;
        if (w.empty())
            continue;
        int bit = 0;
        for (const ModelName &n : names)
            if (w == n.word)
                bit = n.bit;
        if (bit == 0)
            return "unknown data model '" + w + "': use ilp32, lp64, llp64, uchar or none";
        set |= bit;
    }
    if (set == 0)
        return "no data model in '" + list + "'";
    return "";
}

std::string modelList(int set)
{
    std::string r;
    int left = set;
    for (const ModelName &n : names) {
        if ((set & n.bit) == 0)
            continue;
        left &= ~n.bit;
        // This model's bit is already cleared, so zero left marks the last label: set 7 puts ", "
        // before the second label and " and " before the third.
        if (!r.empty())
            r += left == 0 ? " and " : ", ";
        r += n.label;
    }
    return r;
}
