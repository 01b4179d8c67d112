// The words of a diagnostic record's type and class, by number: the message
// database reads and shows them, policies write them.
#ifndef QV_COMMON_ERRORS_H
#define QV_COMMON_ERRORS_H

extern const char *const qv_ErrTypes[3];
extern const char *const qv_ErrClasses[6];

#endif
