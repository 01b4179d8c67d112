// The check driver behind qvcc: runs the outside checker once per file in
// the file's directory with standard error in the file's .qve, then the
// post-check program and the post-scanner, and finally the link step.
#ifndef QV_QVCC_DRIVER_H
#define QV_QVCC_DRIVER_H

#include <string>

#include "qvcc/postscan.h"

// The name in every message and in the usage text.
extern const char cmdname[];

// The post-scanner's options, as the last qvcc set them.
extern PostscanOptions qvcc_scanopts;

// One line on standard output: cmdname, ": <severity word>: ", the message.
// Severity 2 ends the process with status 127 and does not return.
void qvccerr(int severity, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// The environment-directory list for modes and profiles, from QUOVIS and
// TCCENV; built once at start-up.
void qvcc_setenv();
void qvcc_freeenv();

// argv[0] is the command word; options, then operands. The results go
// beside each file, or under resultsDir (when not null) as
// qvcc_resultStem names them. Answers the combined status: the OR of every
// child's exit code and every post-scanner result, 1 when the usage was
// shown, and QVCC_WRITE_FAILED when a result file could not be written.
// A checker that dies (a signal, or over its memory limit) is a fatal error;
// with keepGoing, a tool line in that file's results in place of them.
int qvcc_scan(const char *name, int argc, const char *const *argv, const char *resultsDir = nullptr,
              bool keepGoing = false);

// The path, without extension, of an operand's results: the operand's own
// without resultsDir; under it, a relative path inside calldir keeps its
// shape and any other path is mirrored whole (its leading "/" dropped).
std::string qvcc_resultStem(const std::string &operand, const std::string &resultsDir, const std::string &calldir);

// The items of an -X: list, "name=status" separated by commas.
void verify_extra_checks(const char *list);
// "dont" 0, "warn" 1, any other word 2.
int getStatusValue(const char *status);
// Whether a mode file X<mode> or a profile exists in an environment directory.
int isValidMode(const char *mode);
int isValidEnv(const char *profile);

// Runs the checker: argv[0] by path. The words [first, last) are echoed to
// standard error first when first is not null. Answers its exit code.
int run_tchk(char *const *argv, const char *const *first, const char *const *last, int verbose);
// Runs the post-check program set by -X:post_check=, if any; 0 otherwise.
int run_post_check(const char *fname, const char *efile, const char *sfile);

#endif
