#include "words.h"

#include <cstring>

const char *const tchk_checks[] = {
    "weak_proto", "implicit_func", "printf", "void_ret", "convert_all", "convert_int",
    "convert_int_implicit", "convert_int_explicit", "convert_int_ptr", "convert_ptr",
    "complete_struct", "unreached", "fall_thru", "variable", "discard_all",
    "discard_func_ret", "discard_value", "unused_static", "interface_decl", nullptr};

const char *const check_status[] = {"check", "warn", "dont", nullptr};

bool checkWordIn(const char *const *table, const char *word)
{
    for (; *table != nullptr; ++table)
        if (std::strcmp(*table, word) == 0)
            return true;
    return false;
}

bool qv_gnucVersionWord(const std::string &v)
{
    int parts = 0;
    size_t i = 0;
    while (i < v.size()) {
        size_t start = i;
        while (i < v.size() && v[i] >= '0' && v[i] <= '9')
            ++i;
        if (i == start || i - start > 4 || ++parts > 3)
            return false;
        if (i < v.size() && (v[i] != '.' || ++i == v.size()))
            return false;
    }
    return parts > 0;
}
