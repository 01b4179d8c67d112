// The post-scanner: the system's own lexical scan of a checked C file.
#ifndef QV_QVCC_POSTSCAN_H
#define QV_QVCC_POSTSCAN_H

#include <cstdio>

#include "qvcc/variant.h"

// What the driver's options ask of the scanner.
struct PostscanOptions {
    int check_codeset = 0; // code-set and portability checks: 0 off, 1 warning, 2 error
    int check_filedes = 0; // numeric-file-descriptor check, the same levels
    int symbols = 0;       // 1 when the checker left a non-empty symbol file
    // The dialect checked, as the mode names it: its __STDC_VERSION__ (0 for
    // C89) and whether it is a GNU dialect. Which words are keywords and
    // whether // opens a comment follow from it.
    long stdc = 0;
    int gnu = 0;
    // The variant maps the scan reads characters through; null: the
    // process's (qv_invariantinit).
    const VariantTables *variants = nullptr;
};

// Sets the dialect of options from a mode's dialect word ("c89", "gnu17",
// ...); false, leaving them as they were, for a word it does not know.
bool postscanDialect(PostscanOptions &options, const char *dialect);

// The severity words of the records, by level: "NoError", "Warning", "Error".
extern const char *const qvcc_statusWords[4];

// fname: the base name with extension; symfile: the symbol file to write when
// the checker left none. Records go to standard error. 0, or 1 on an open or
// close failure. Each scan has a state of its own: scans in two threads or
// two interpreters never meet.
int cscan(const PostscanOptions &options, const char *fname, const char *symfile);

// cscan with relative names taken from the directory dir (AT_FDCWD: the
// current one) and the records written to records, so that the driver's
// directory and standard error stay as they are.
int cscanAt(const PostscanOptions &options, int dir, FILE *records, const char *fname, const char *symfile);

#endif
