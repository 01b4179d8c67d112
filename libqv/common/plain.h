// QV_PLAIN=1 in the environment selects the plain path of every piece of
// speed machinery (the fast.h of msgdb and of the file arrays, apidb's
// read-ahead workers), so that what each is worth can be measured again and
// the results of both paths compared. Both paths give the same results.
#ifndef QV_COMMON_PLAIN_H
#define QV_COMMON_PLAIN_H

// Set once, from the environment at start-up: a value other than empty or
// "0" is plain.
extern const bool qv_plain;

#endif
