#include "common/errors.h"

const char *const qv_ErrTypes[3] = {"Warning", "Error", "Fatal"};
const char *const qv_ErrClasses[6] = {"Unknown", "Syntax", "Portability", "Implementation", "Tokenization", "CodeSet"};
