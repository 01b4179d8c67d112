// QV_PLAIN=1 in the environment selects the plain path of every piece of
// speed machinery (the fast.h of msgdb and of the file arrays, apidb's
// read-ahead workers), so that what each is worth can be measured again and
// the results of both paths compared. Both paths give the same results.
#ifndef QV_COMMON_PLAIN_H
#define QV_COMMON_PLAIN_H

// The environment's word, read at each call: a value other than empty or
// "0" is plain.
bool qv_plainAsked();

// Read once, on first use, and the same for the rest of the process.
inline bool qv_plain()
{
    static const bool plain = qv_plainAsked();
    return plain;
}

#endif
