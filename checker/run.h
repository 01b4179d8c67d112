// One run of the checker: in a per-file run (-k FILE) it parses the file
// with the C front end, writes its symbol file and link file and reports
// what it found; in the link run it reads the link files of all checked
// files and reports the cross-file findings. Findings go as a raw error
// stream through the translator, whose records land on standard error;
// problems of the checker itself are lines beginning "tchk:" there.
#ifndef TCHK_RUN_H
#define TCHK_RUN_H

#include "rawstream.h"

// Runs the checker on its command line; argv[0] places the environment when
// TCCDIR does not. translator is used for the findings, and loads the error
// database unless it holds the one the check finds. Answers the exit
// status: the translator's (1 when a record was an error), or'ed with 2 for
// a problem of the checker, so that the two can be told apart. Takes
// -link_all out of argv.
int checkMain(int argc, char *argv[], FindingsTranslator &translator);

// Loads into translator the error database a check with these words would
// find, for a process that forks its checks; does nothing when they name
// none, or one that cannot be loaded.
void preloadTranslator(FindingsTranslator &translator, int argc, char *argv[]);

#endif
