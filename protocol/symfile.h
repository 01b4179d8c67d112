// A line of a symbol file (.qvs), as the checker and the post-scanner write
// it: "key file line column identifier [rest]", tab-separated, or a line of
// four fields. The API
// database reads it back by white space, so a rest stays on its line.
#ifndef QV_PROTOCOL_SYMFILE_H
#define QV_PROTOCOL_SYMFILE_H

#include <string>

// The most characters of a line, its newline included, that the API
// database's loader takes as one line: it reads a longer one as two.
constexpr unsigned SYMFILE_LINE_MAX = 2047;

// Appends the line to out. The numbers are padded with blanks on the left
// to at least width characters (the post-scanner's 3; the checker's 0); a
// line break in rest becomes a blank, and a rest that would make the line
// longer than SYMFILE_LINE_MAX is cut to fit, never inside a UTF-8
// character (it is a text to show, such as a long parameter list's type).
void symFileLine(std::string &out, const char *key, const char *file, unsigned long line, unsigned long column,
                 int width, const char *ident, const char *rest = nullptr);

// Appends a line of four fields, "key file line field", such as the
// checker's "hi" line of a system header's inclusion; field must hold no
// white space. Readers that know only the five-field lines skip it.
void symFileShortLine(std::string &out, const char *key, const char *file, unsigned long line, const char *field);

#endif
