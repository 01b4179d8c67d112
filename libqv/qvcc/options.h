// The option parser of qvcc: getopt over an argument vector, with markers in
// the option string for options that are accepted but skipped, and a table of
// long options that begin with a single '-'.
#ifndef QV_QVGETOPT_H
#define QV_QVGETOPT_H

#include <cstdio>

// The parser's handle, owned by its caller: one per parse, so that parses in
// two interpreters never meet. The five results of the last call keep the
// names the parser has always given them; the caller sets qvcc_optind to 1
// before a parse (0 forces a full reset of the handle), and a fresh handle
// is ready for one.
struct GetoptState {
    const char *qvcc_optarg = nullptr; // the argument of the option just returned, or null
    const char *qvcc_optstr = nullptr; // a long option's name
    int qvcc_optind = 1;               // the next word; at the end, the first operand
    int qvcc_opterr = 1;               // non-zero: warnings are written
    int qvcc_optopt = 0;               // the character just read, or a marked option's code
    int optpos = 0;                    // inside the current word; 0: at a word boundary
    bool colon = false;                // the option string of the last step began with ':'
    FILE *messages = stdout;           // where the warnings go
};

// The option string and long-option table of qvcc.
extern const char optchr[];
extern const char *const optstr[];

// The next option code: a letter, '*' or '+' (long options, name in
// qvcc_optstr), '(' , '-', '?', ':' (colon mode), or -1 at the end of the
// options. '<' and '>' (skipped options) never come back from here.
int qvcc_getopt(int argc, const char *const *argv, const char *opts, const char *const *longopts, GetoptState *s);
// One step; may return '<' or '>'.
int __getopt(int argc, const char *const *argv, const char *opts, const char *const *longopts,
             GetoptState *s);
// A word introduced by a '+' letter: the whole word must be a long option.
int process_special(int argc, const char *const *argv, GetoptState *s, const char *const *longopts);

#endif
