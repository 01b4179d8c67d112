#include "common/plain.h"

#include <cstdlib>
#include <cstring>

static bool plainAsked()
{
    const char *v = std::getenv("QV_PLAIN");
    return v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0;
}

const bool qv_plain = plainAsked();
