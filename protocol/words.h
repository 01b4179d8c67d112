// The words the check driver passes the checker and both must read alike.
#pragma once

#include <string>

// A gcc version as -X:gnuc= gives it, as __GNUC__, __GNUC_MINOR__ and
// __GNUC_PATCHLEVEL__ do: one to three numbers of at most four digits,
// separated by dots ("0": no gcc at all).
bool qv_gnucVersionWord(const std::string &v);
