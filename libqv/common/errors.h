// The words of a diagnostic record's type and class, by number: the message
// database reads and shows them, policies write them.
#ifndef QV_COMMON_ERRORS_H
#define QV_COMMON_ERRORS_H

inline constexpr const char *qv_ErrTypes[3] = {"Warning", "Error", "Fatal"};
inline constexpr const char *qv_ErrClasses[6] = {"Unknown", "Syntax", "Portability", "Implementation", "Tokenization", "CodeSet"};

#endif
