// A checker that stays loaded. Starting tchk costs more than many a check:
// the C front end's libraries are loaded and relocated anew by every
// process. The driver therefore starts tchk once with a socket named in
// QV_TCHK_SERVER; tchk runs that first check in a child and then gives
// every check the driver asks for a fresh child, forked from the still
// pristine process ahead of the request so that the fork is off the
// driver's path. A request carries all an exec would pass on: the
// arguments, the environment, the umask, the current directory and
// descriptors 0 to 2. The answer is the child's wait status, so the driver
// sees what it would have seen of a child of its own; a child that ends
// through exit() answers its exit code itself as it exits, before the
// kernel has taken its memory down.
//
// A program that does not know the variable just runs its check and exits;
// the driver then takes its exit status and starts that program directly
// from then on.
#ifndef TCHK_FORKSERVER_H
#define TCHK_FORKSERVER_H

#include <sys/types.h>

#include <string>

// The checker's side. Returns at once when no driver asked for a server;
// otherwise it returns only in a child that is to run a check, with argc and
// argv set to that check's arguments. The server itself ends when the driver
// closes the socket.
void serveChecks(int &argc, char **&argv);

// The file a program was started from, so that a rebuilt checker is not
// stood in for by the one still loaded.
struct ProgramFile {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    long long mtime = 0; // nanoseconds
    bool operator==(const ProgramFile &) const = default;
};

// The driver's side: one server a process, for one program at a time.
struct CheckServer {
    std::string program; // what it runs; empty when there is none
    ProgramFile file;
    pid_t owner = -1; // the process that started it: a forked copy of the
                      // driver must not share its socket
    pid_t pid = -1;
    int sock = -1;
    std::string refused; // a program that answered as a plain program
    ProgramFile refusedFile;
};

enum ServerRun {
    ServerRan,    // the check ran; status holds its wait status
    ServerNotRun, // run it directly: nothing of it ran
    ServerLost,   // the server ended during the check
};

// Where a check runs when not where the driver stands: its working
// directory, its standard error and its standard output, as descriptors of
// the driver's (-1: the driver's own). Only the check's process enters them.
struct CheckPlace {
    int dir = -1;
    int err = -1;
    int out = -1;
};

// Runs argv (argv[0] the program's path) through the server for argv[0],
// starting one when there is none, in place. Standard output and error must
// have been flushed.
ServerRun runThroughServer(CheckServer &server, char *const *argv, int &status,
                           const CheckPlace &place = CheckPlace());

// A check may be given a memory limit, in bytes, by QV_CHECK_MEMORY in its
// environment: a check whose resident size goes over it is killed with
// SIGKILL, and its wait status then carries CheckOverMemory as well. The
// size is watched from outside, not set as an address-space limit, which
// the sanitizers' large reservations would trip at once.
const int CheckOverMemory = 1 << 24;

// The limit that environment gives; 0 for none.
long long checkMemoryLimit(char *const *envp);

// Waits for the child pid, watching it against limit (0: none), into
// status. Answers 0, or -1 with errno when it cannot be waited for.
int waitWatched(pid_t pid, long long limit, int &status);

// Ends the server, if any, and waits for it.
void stopServer(CheckServer &server);

#endif
