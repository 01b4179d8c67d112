// The words of a check that the driver hands the checker: the checks a
// -X: word may name, their statuses, and the gcc version the front end is
// to claim. Both sides check a word against these, so that they agree.
#ifndef QV_PROTOCOL_CHECKS_H
#define QV_PROTOCOL_CHECKS_H

#include <string>

// Null-terminated.
extern const char *const tchk_checks[];
extern const char *const check_status[];

// Whether word is one of the null-terminated table's.
bool checkWordIn(const char *const *table, const char *word);

// A gcc version as __GNUC__, __GNUC_MINOR__ and __GNUC_PATCHLEVEL__ give
// it: one to three numbers of at most four digits separated by dots ("0":
// no gcc at all).
bool gnucVersionWord(const std::string &version);

#endif
