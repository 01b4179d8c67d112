#include "words.h"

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
