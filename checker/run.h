// One run of the checker: in a per-file run (-k FILE) it parses the file
// with the C front end, writes its symbol file and link file and reports
// what it found; in the link run it reads the link files of all checked
// files and reports the cross-file findings. Findings go as a raw error
// stream through qvtrans, whose records land on standard error; problems of
// the checker itself are lines beginning "tchk:" there.
#ifndef TCHK_RUN_H
#define TCHK_RUN_H

// Runs the checker on its command line; argv[0] places qvtrans and the
// environment when TCCDIR does not. Answers the exit status: qvtrans's (1
// when a record was an error), or'ed with 2 for a problem of the checker,
// so that the two can be told apart. Takes -link_all out of argv.
int checkMain(int argc, char *argv[]);

#endif
