#include "apidb/ahead.h"

#include "common/plain.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <thread>

// Files held split at once, whether waiting or being read: bounds the
// memory a load of many files takes.
static const int AHEAD = 4;
static const unsigned WORKERS = 3;

struct SplitAhead {
    const ApiSpaces *spaces;
    const char *const *paths;
    int count;
    std::vector<std::unique_ptr<SplitFile>> files;
    // Files done with, whose blocks the next files use again: mapping
    // fresh blocks for every file would cost page faults and unmapping.
    std::vector<std::unique_ptr<SplitFile>> spare;
    std::vector<char> ready;
    int taken = 0;     // files handed to workers
    int released = 0;  // files done with by the loader
    bool stop = false;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::thread> workers;
};

static void work(SplitAhead *a)
{
    for (;;) {
        int i;
        std::unique_ptr<SplitFile> sf;
        {
            std::unique_lock<std::mutex> hold(a->lock);
            a->changed.wait(hold, [a] { return a->stop || a->taken == a->count || a->taken < a->released + AHEAD; });
            if (a->stop || a->taken == a->count)
                return;
            i = a->taken++;
            if (!a->spare.empty()) {
                sf = std::move(a->spare.back());
                a->spare.pop_back();
            }
        }
        // Without the memory to hold the file, the loader reads it itself.
        try {
            if (sf == nullptr)
                sf.reset(new SplitFile);
            apiSplitFile(*a->spaces, a->paths[i], sf.get());
        } catch (const std::bad_alloc &) {
            sf.reset();
        }
        {
            std::lock_guard<std::mutex> hold(a->lock);
            a->files[i] = std::move(sf);
            a->ready[i] = 1;
        }
        a->changed.notify_all();
    }
}

SplitAhead *splitAheadStart(const ApiSpaces &spaces, const char *const *paths, int count)
{
    if (qv_plain())
        return nullptr;
    SplitAhead *a = new (std::nothrow) SplitAhead;
    if (a == nullptr)
        return nullptr;
    a->spaces = &spaces;
    a->paths = paths;
    a->count = count;
    a->files.resize((size_t)count);
    a->ready.assign((size_t)count, 0);
    unsigned cores = std::thread::hardware_concurrency();
    unsigned n = cores > 1 ? cores - 1 : 1;
    if (n > WORKERS)
        n = WORKERS;
    if (n > (unsigned)count)
        n = (unsigned)count;
    try {
        for (unsigned k = 0; k < n; k++)
            a->workers.emplace_back(work, a);
    } catch (const std::exception &) {
        if (a->workers.empty()) {
            delete a;
            return nullptr;
        }
    }
    return a;
}

const SplitFile *splitAheadNext(SplitAhead *a, int i)
{
    std::unique_lock<std::mutex> hold(a->lock);
    a->changed.wait(hold, [a, i] { return a->ready[(size_t)i] != 0; });
    return a->files[(size_t)i].get();
}

void splitAheadDone(SplitAhead *a, int i)
{
    {
        std::lock_guard<std::mutex> hold(a->lock);
        if (a->files[(size_t)i] != nullptr)
            a->spare.push_back(std::move(a->files[(size_t)i]));
        a->released = i + 1;
    }
    a->changed.notify_all();
}

void splitAheadStop(SplitAhead *a)
{
    {
        std::lock_guard<std::mutex> hold(a->lock);
        a->stop = true;
    }
    a->changed.notify_all();
    for (std::thread &t : a->workers)
        t.join();
    delete a;
}
