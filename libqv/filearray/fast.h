// The file arrays' speed machinery, in one place: threads that draw and
// check side by side, a thread that builds the hash function while the data
// area is written, prefetching on the builder's random accesses, and the
// reader's four sums in one step. Each stays because bench/filearray.sh
// shows it worth at least a tenth of a build or of a lookup; each has a
// plain path: one thread, the caller's own, or mphIndex, which QV_PLAIN=1
// selects for all of them.
#ifndef QV_FILEARRAY_FAST_H
#define QV_FILEARRAY_FAST_H

#include "common/plain.h"

#include <cstddef>
#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

// Asks for the memory at p ahead of its use; a hint, which changes no result.
inline void prefetch(const void *p)
{
    if (!qv_plain())
        __builtin_prefetch(p);
}

// Runs work(i) for i = 0 to count - 1, i = 0 on this thread. A thread that
// cannot be started leaves its share to this one; with count 1, or plain,
// nothing starts.
template <class Work>
void runThreads(unsigned count, Work work)
{
    std::vector<std::thread> helpers;
    unsigned started = 1;
    for (; !qv_plain() && started < count; started++) {
        try {
            helpers.emplace_back(work, started);
        } catch (const std::system_error &) {
            break;
        }
    }
    for (unsigned i = started; i < count; i++)
        work(i);
    work(0);
    for (std::thread &t : helpers)
        t.join();
}

// Work run beside the caller on a thread of its own when asked and one can
// start, and not plain; else at once on the caller's. Joined at the latest when it goes.
class Beside {
  public:
    template <class Work>
    Beside(bool own, Work work)
    {
        if (own && !qv_plain()) {
            try {
                thread_ = std::thread(work);
                return;
            } catch (const std::system_error &) {
            }
        }
        work();
    }
    ~Beside() { join(); }
    Beside(const Beside &) = delete;
    Beside &operator=(const Beside &) = delete;
    void join()
    {
        if (thread_.joinable())
            thread_.join();
    }

  private:
    std::thread thread_;
};

// The random table of r = 4 again with the four numbers of a cell side by
// side, so that a key's four sums take one addition a byte: lanes holds
// 4 x LA numbers and is 16-byte aligned. Answers false, and the lanes are
// not to be used, when plain or unless every number is below m and L numbers
// below m add up within 32 bits.
inline bool mphLanes(uint32_t *lanes, const uint32_t *randTab, size_t LA, unsigned L, uint32_t m)
{
    if (qv_plain() || uint64_t(L) * (m - 1) > UINT32_MAX)
        return false;
    bool below = true;
    for (size_t c = 0; c < LA; c++)
        for (unsigned j = 0; j < 4; j++) {
            lanes[4 * c + j] = randTab[j * LA + c];
            below = below && lanes[4 * c + j] < m;
        }
    return below;
}

// mphIndex for r = 4 over lanes that mphLanes accepted.
inline uint32_t mphLanesIndex(const unsigned char *key, size_t len, const unsigned char *charMap,
                              const uint32_t *lanes, const uint32_t *vertexTab, unsigned A, uint32_t m,
                              uint32_t n)
{
    typedef uint32_t Lanes __attribute__((vector_size(16)));
    const Lanes *cell = reinterpret_cast<const Lanes *>(lanes);
    Lanes s = {0, 0, 0, 0};
    for (size_t i = 0; i < len; i++, cell += A)
        s += cell[charMap[key[i]]];
    uint64_t index = uint64_t(vertexTab[s[0] % m]) + vertexTab[s[1] % m] + vertexTab[s[2] % m] + vertexTab[s[3] % m];
    return uint32_t(index % n);
}

#endif
