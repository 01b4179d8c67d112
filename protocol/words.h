// The words the check driver passes the checker and both must read alike:
// the checks a -X: word may name, their statuses, and the gcc version the
// front end is to claim.
#pragma once

#include <string>

// Null-terminated.
extern const char *const tchk_checks[];
extern const char *const check_status[];

// Whether word is one of the null-terminated table's.
bool checkWordIn(const char *const *table, const char *word);

// A gcc version as -X:gnuc= gives it, as __GNUC__, __GNUC_MINOR__ and
// __GNUC_PATCHLEVEL__ do: one to three numbers of at most four digits,
// separated by dots ("0": no gcc at all).
bool qv_gnucVersionWord(const std::string &v);
