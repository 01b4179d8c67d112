/*
 * Compares the variable's whole text, so "00" also selects plain.
 */
#include "common/plain.h"

#include <cstdlib>
#include <cstring>

bool qv_plainAsked()
{
    const char *v = std::getenv("QV_PLAIN");
    return v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0;
}
