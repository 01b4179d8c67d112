// The symbol file: one line per definition, declaration, use and API
// reference, in the layout of protocol/symfile.h; and one "hi file line
// <header>[COND]" per inclusion of a system header, four fields, which
// readers that know only the five-field lines skip.
#ifndef TCHK_SYMWRITER_H
#define TCHK_SYMWRITER_H

#include <cstdio>
#include <string>

struct SymWriter {
    std::FILE *out = nullptr;
    std::string path;
    unsigned long lines = 0;
    std::string buffer; // the line being written
};

// Creates the file. Answers an empty text, or the problem.
std::string symOpen(SymWriter &w, const std::string &path);
void symLine(SymWriter &w, const char *key, const std::string &file, unsigned line, unsigned column,
             const std::string &ident, const std::string &rest = "");
// A line of four fields: the last one must hold no white space.
void symShortLine(SymWriter &w, const char *key, const std::string &file, unsigned line,
                  const std::string &field);
// Closes the file. Answers an empty text, or the problem (a failed write).
std::string symClose(SymWriter &w);

#endif
