// tchk, the checker started by qvcc: the checker that stays loaded serves
// its checks, each one run (run.h) on a thread with a large stack.
#include "forkserver.h"
#include "run.h"

#include <pthread.h>

#include <cstdlib>

// The front end recurses as deep as an expression nests: a sum of 60,000
// terms needs some 24 MB of stack. The check runs on a thread whose stack
// has room for five times that (only what is used is ever mapped in), and
// libclang parses on that thread instead of one of its own of 8 MB. More
// would cost every check under valgrind, which shadows the whole stack.
static const size_t checkStackSize = size_t(128) << 20;

struct CheckRun {
    int argc;
    char **argv;
    FindingsTranslator *translator;
    int status;
};

static void *runCheck(void *p)
{
    auto *run = static_cast<CheckRun *>(p);
    run->status = checkMain(run->argc, run->argv, *run->translator);
    return nullptr;
}

int main(int argc, char *argv[])
{
    // The error database is read once, before the server forks its checks,
    // which all inherit it.
    FindingsTranslator translator;
    preloadTranslator(translator, argc, argv);
    // Before any thread: the server forks its checks from this one.
    serveChecks(argc, argv);
    setenv("LIBCLANG_NOTHREADS", "1", 1);
    CheckRun run{argc, argv, &translator, 0};
    pthread_attr_t attr;
    pthread_t thread;
    bool started = pthread_attr_init(&attr) == 0 && pthread_attr_setstacksize(&attr, checkStackSize) == 0 &&
                   pthread_create(&thread, &attr, runCheck, &run) == 0;
    if (started)
        pthread_join(thread, nullptr);
    else
        runCheck(&run); // the stack there is, rather than no check
    return run.status;
}
