// The option parser of qvcc: getopt over an argument vector, with markers in
// the option string for options that are accepted but skipped, and a table of
// long options that begin with a single '-'.
#ifndef QV_QVGETOPT_H
#define QV_QVGETOPT_H

// Results of the last call; the caller sets qvcc_optind to 1 before a parse
// (0 forces a full reset of the parser's state).
extern const char *qvcc_optarg;
extern const char *qvcc_optstr;
extern int qvcc_optind;
extern int qvcc_opterr;
extern int qvcc_optopt;

// Copies of the five globals, in their order, and the position inside the
// current word, which lets several letters share one word across calls.
struct GetoptState {
    const char *optarg;
    const char *optstr;
    int optind;
    int opterr;
    int optopt;
    int optpos; // 0: at a word boundary
};

// The option string and long-option table of qvcc.
extern const char optchr[];
extern const char *const optstr[];

// The next option code: a letter, '*' or '+' (long options, name in
// qvcc_optstr), '(' , '-', '?', ':' (colon mode), or -1 at the end of the
// options. '<' and '>' (skipped options) never come back from here.
int qvcc_getopt(int argc, const char *const *argv, const char *opts, const char *const *longopts);
// One step; may return '<' or '>'.
int __getopt(int argc, const char *const *argv, const char *opts, const char *const *longopts,
             GetoptState *s);
// A word introduced by a '+' letter: the whole word must be a long option.
int process_special(int argc, const char *const *argv, GetoptState *s, const char *const *longopts);

#endif
