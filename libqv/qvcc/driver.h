// The check driver behind qvcc: runs the outside checker once per file in
// the file's directory with standard error in the file's .qve, then the
// post-check program and the post-scanner, and finally the link step.
#ifndef QV_QVCC_DRIVER_H
#define QV_QVCC_DRIVER_H

#include <cstdio>
#include <string>
#include <vector>

#include "forkserver.h"
#include "qvcc/postscan.h"

// The name in every message and in the usage text.
extern const char cmdname[];

// The check driver of one interpreter: made by QVCC_init as the client data
// of qvcc and deleted with the interpreter. The installation root, the
// environment-directory list and the checker that stays loaded last as
// long; the rest is set up afresh by each command.
struct QvccDriver {
    std::string tccdir;            // the installation root, from QUOVIS
    std::vector<std::string> envv; // the environment-directory list
    CheckServer server;            // the checker that stays loaded

    PostscanOptions scanopts;      // as the last command set them
    std::vector<std::string> nargv; // the words every per-file run shares
    std::string tchk_buffer;       // the checker's path
    std::string startdir;          // where the command was called
    std::string tccpath;           // the last mode or profile path tried
    std::string post_check;
    bool have_post_check = false;
    bool link_all = false;   // -X:link=all: one link over every file, however many programs
    bool keep_going = false; // a checker that dies is its file's failure, not the command's
    bool check_died = false; // the last checker run died that way

    // Where the driver's messages go, and its children's standard output:
    // standard output unless the command was given another descriptor.
    FILE *msgs = stdout;
    int msgfd = 1;
    // Set in a forked child's copy: a fatal error there ends only the
    // child, without running the parent's exit handlers a second time.
    bool inChild = false;

    QvccDriver() = default;
    QvccDriver(const QvccDriver &) = delete;
    QvccDriver &operator=(const QvccDriver &) = delete;
    // The checker is waited for, so that none outlives its driver.
    ~QvccDriver() { stopServer(server); }
};

// A fatal error of the driver, on its way to the command's boundary, where
// it becomes the command's error (errorCode QVCC FATAL message).
struct QvccFatal {
    std::string message;
};

// Severities 0 and 1: one line on the driver's messages (standard output
// unless the command named another), cmdname, ": <severity word>: ", the
// message. Severity 2 does not return: it throws QvccFatal with the message,
// which the command returns as its error; in a forked child it writes the
// line and ends the child with status 127.
void qvccerr(const QvccDriver &q, int severity, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
// A warning (severity 1) to the stream to, as qvccerr writes one: the
// option parser's, which knows no driver.
void qvccwarn(FILE *to, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// The environment-directory list for modes and profiles, from QUOVIS and
// TCCENV; built once at start-up. Throws QvccFatal without QUOVIS.
void qvcc_setenv(QvccDriver &q);
void qvcc_freeenv(QvccDriver &q);

// argv[0] is the command word; options, then operands. The results go
// beside each file, or under resultsDir (when not null) as
// qvcc_resultStem names them. Answers the combined status: the OR of every
// child's exit code and every post-scanner result, 1 when the usage was
// shown, and QVCC_WRITE_FAILED when a result file could not be written.
// A checker that dies (a signal, or over its memory limit) is a fatal error;
// with keepGoing, a tool line in that file's results in place of them.
// The driver's messages, and its children's standard output, go to the
// descriptor messages (standard output when it is -1 or 1).
int qvcc_scan(QvccDriver &q, const char *name, int argc, const char *const *argv, const char *resultsDir = nullptr,
              bool keepGoing = false, int messages = -1);

// The path, without extension, of an operand's results: the operand's own
// without resultsDir; under it, a relative path inside calldir keeps its
// shape and any other path is mirrored whole (its leading "/" dropped).
std::string qvcc_resultStem(const std::string &operand, const std::string &resultsDir, const std::string &calldir);

// The items of an -X: list, "name=status" separated by commas.
void verify_extra_checks(QvccDriver &q, const char *list);
// "dont" 0, "warn" 1, any other word 2.
int getStatusValue(const char *status);
// Whether a mode file X<mode> or a profile exists in an environment directory.
int isValidMode(QvccDriver &q, const char *mode);
int isValidEnv(QvccDriver &q, const char *profile);

// Runs the checker: argv[0] by path, in place (its directory and standard
// error; the driver's own where not given). The words [first, last) are
// echoed to its standard error first when first is not null; written is
// cleared when that fails. Answers its exit code.
int run_tchk(QvccDriver &q, char *const *argv, const char *const *first, const char *const *last, int verbose,
             const CheckPlace &place, bool &written);
// Runs the post-check program set by -X:post_check=, if any, in place; 0
// otherwise.
int run_post_check(QvccDriver &q, const char *fname, const char *efile, const char *sfile, const CheckPlace &place);

#endif
