#include "filearray/build.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "filearray/array_walk.h"
#include "filearray/fast.h"
#include "filearray/format.h"

// Vertices per key in hundredths, by number of hash functions (CHM ratios).
static const unsigned chmRatio[] = {0, 0, 210, 123, 129, 141};

// The ratio for r = 4 lies just below the point where random 4-uniform
// hypergraphs stop peeling, so large arrays would draw for ever at it. Small
// arrays peel at it often enough: m stays for at least this many failed draws,
// more for small arrays, where a draw is cheap and some peel only once in
// twenty draws; then m grows a little with every further failure.
static const unsigned failedDrawsBeforeGrowth = 50;
static const unsigned keyDrawsBeforeGrowth = 100000;

uint32_t mphVertices(uint32_t n)
{
    return uint32_t((uint64_t(n) * chmRatio[MPH_HASHES] + 50) / 100);
}

unsigned mphWidth(uint32_t m)
{
    return m <= 256 ? 1 : m <= 65536 ? 2 : 4;
}

void fputNum(uint32_t value, unsigned width, FILE *file)
{
    for (unsigned i = 0; i < width; i++) {
        putc_unlocked(int(value & 0xff), file);
        value >>= 8;
    }
}

const char *mphScanKeys(const std::vector<std::string_view> &keys, MphFunction &f)
{
    bool seen[256] = {};
    size_t longest = 0;
    for (std::string_view key : keys) {
        if (key.empty())
            return ": array contains null key";
        if (key.size() > 255)
            return ": key longer than 255 bytes";
        longest = std::max(longest, key.size());
        for (unsigned char c : key)
            seen[c] = true;
    }
    if (keys.size() < 2)
        return ": array has fewer than two elements";
    // Node numbers are 4 x key + hash function, in 32 bits.
    if (keys.size() >= (size_t(1) << 30))
        return ": array too large for the file format";
    unsigned alphabet = 0;
    for (unsigned c = 0; c < 256; c++)
        f.charMap[c] = seen[c] ? (unsigned char)alphabet++ : 0;
    if (alphabet > 255)
        return ": keys hold more than 255 distinct bytes";
    if (MPH_HASHES * longest * alphabet > 65535)
        return ": keys outside the format: 4 x longest key x distinct bytes above 65535";
    f.L = unsigned(longest);
    f.A = alphabet;
    return nullptr;
}

namespace {

// Draw k's random table comes from a generator seeded by k alone, so the same
// keys give the same file however many threads draw.
struct Random {
    uint64_t state;
    explicit Random(unsigned draw) : state(0x2545f4914f6cdd1dULL ^ (uint64_t(draw) * 0xd1342543de82ef95ULL)) {}
    uint32_t below(uint32_t m)
    {
        uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        z ^= z >> 31;
        return uint32_t(((z >> 32) * m) >> 32);
    }
};

uint32_t grown(uint32_t m)
{
    return m + std::max<uint32_t>(1, std::min<uint32_t>(m / 200, UINT32_MAX - m));
}

// a mod d by two multiplications, for every 32-bit a.
struct FastMod {
    uint64_t M;
    uint32_t d;
    explicit FastMod(uint32_t divisor) : M(UINT64_MAX / divisor + 1), d(divisor) {}
    uint32_t operator()(uint32_t a) const
    {
        return uint32_t((static_cast<unsigned __int128>(M * a) * d) >> 64);
    }
};

// The four random-table numbers of one cell, added in one step.
typedef uint32_t Lanes __attribute__((vector_size(16)));

// The keys as the draws read them: each key's bytes as alphabet indexes, one
// key after another. Shared by every thread, never written while drawing.
struct KeyCells {
    uint32_t n = 0;
    unsigned L = 0, A = 0;
    std::vector<uint8_t> alpha;
    std::vector<uint8_t> length;
    // Where the tables allow, the bytes also by pairs of positions: pair p
    // of a key with alphabet indexes a and b (b = A past its end) is cell
    // (p x A + a) x (A + 1) + b of a table that holds the sums of the two
    // positions' numbers, which halves the additions of a draw.
    std::vector<uint16_t> pair;
};

// Pair cells at most: the table of a draw stays in the nearest caches.
const size_t pairCells = 16384;

void prepareCells(KeyCells &c, const std::vector<std::string_view> &keys, const MphFunction &f)
{
    size_t total = 0;
    for (std::string_view key : keys)
        total += key.size();
    c.n = uint32_t(keys.size());
    c.L = f.L;
    c.A = f.A;
    c.alpha.resize(total);
    c.length.resize(keys.size());
    uint8_t *a = c.alpha.data();
    for (size_t k = 0; k < keys.size(); k++) {
        c.length[k] = uint8_t(keys[k].size());
        for (unsigned char ch : keys[k])
            *a++ = f.charMap[ch];
    }
    if (size_t(c.L + 1) / 2 * c.A * (c.A + 1) > pairCells)
        return;
    size_t pairs = 0;
    for (std::string_view key : keys)
        pairs += (key.size() + 1) / 2;
    c.pair.resize(pairs);
    uint16_t *q = c.pair.data();
    a = c.alpha.data();
    for (size_t k = 0; k < keys.size(); k++) {
        unsigned len = c.length[k];
        for (unsigned i = 0; i < len; i += 2) {
            unsigned second = i + 1 < len ? a[i + 1] : c.A;
            *q++ = uint16_t(((i / 2) * c.A + a[i]) * (c.A + 1) + second);
        }
        a += len;
    }
}

// A vertex holds its number of nodes and the exclusive or of their numbers
// (4 x key + hash function): when one node is left, that is its number.
struct Vertex {
    uint32_t degree;
    uint32_t nodes;
};

// A key being peeled and the next of its nodes to peel from.
struct Frame {
    uint32_t key;
    int next;
};

// How far ahead the loops over random vertices ask for memory: the graph of
// a large array does not fit in the caches, and these loops would otherwise
// wait for one vertex at a time.
const size_t ahead = 64;

// One thread's draw and its working memory, kept from draw to draw.
struct Graph {
    unsigned draw = 0;
    uint32_t n = 0, m = 0;
    bool peeled = false;
    bool repeeled = false;           // the peeling in order took every key
    std::vector<uint32_t> value;     // the vertex values, once peeled
    std::vector<Lanes> table;    // the random table by cell: position x A + alphabet index
    std::vector<Lanes> pairTable; // sums of two positions' numbers, by pair cell
    std::vector<uint32_t> edge;  // 4 x key + j: vertex of hash function j
    std::vector<Vertex> vertex;
    std::vector<uint32_t> order; // the node each key was peeled at, in peeling order
    std::vector<Frame> stack;
    std::vector<uint64_t> gone;  // keys taken off, one bit each
    std::vector<uint32_t> found, next, keys;
};

void hashKeyPairs(Graph &g, const KeyCells &c)
{
    const Lanes *table = g.pairTable.data();
    const uint16_t *q = c.pair.data();
    FastMod mod(g.m);
    uint32_t *e = g.edge.data();
    for (uint32_t k = 0; k < c.n; k++, e += 4) {
        unsigned pairs = (c.length[k] + 1u) / 2;
        Lanes s = {0, 0, 0, 0};
        for (unsigned i = 0; i < pairs; i++)
            s += table[q[i]];
        e[0] = mod(s[0]);
        e[1] = mod(s[1]);
        e[2] = mod(s[2]);
        e[3] = mod(s[3]);
        q += pairs;
    }
}

template <bool Wide>
void hashKeysAs(Graph &g, const KeyCells &c)
{
    const Lanes *table = g.table.data();
    const uint8_t *a = c.alpha.data();
    FastMod mod(g.m);
    uint32_t *e = g.edge.data();
    for (uint32_t k = 0; k < c.n; k++, e += 4) {
        unsigned len = c.length[k];
        const Lanes *row = table;
        if (!Wide) {
            Lanes s = {0, 0, 0, 0};
            for (unsigned i = 0; i < len; i++, row += c.A)
                s += row[a[i]];
            e[0] = mod(s[0]);
            e[1] = mod(s[1]);
            e[2] = mod(s[2]);
            e[3] = mod(s[3]);
        } else {
            uint64_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
            for (unsigned i = 0; i < len; i++, row += c.A) {
                const Lanes &t = row[a[i]];
                s0 += t[0];
                s1 += t[1];
                s2 += t[2];
                s3 += t[3];
            }
            e[0] = uint32_t(s0 % g.m);
            e[1] = uint32_t(s1 % g.m);
            e[2] = uint32_t(s2 % g.m);
            e[3] = uint32_t(s3 % g.m);
        }
        a += len;
    }
}

// Every key's four nodes on their vertices.
void placeNodes(Graph &g)
{
    g.vertex.assign(g.m, Vertex{0, 0});
    uint32_t nodes = 4 * g.n;
    for (uint32_t node = 0; node < nodes; node++) {
        if (node + ahead < nodes)
            prefetch(&g.vertex[g.edge[node + ahead]]);
        Vertex &v = g.vertex[g.edge[node]];
        v.degree++;
        v.nodes ^= node;
    }
}

// Draw number k: fills the random table and hashes every key to its four
// vertices.
void draw(Graph &g, const KeyCells &c, unsigned k, uint32_t m)
{
    g.draw = k;
    g.n = c.n;
    g.m = m;
    size_t LA = size_t(c.L) * c.A;
    g.table.resize(LA);
    g.edge.resize(4 * size_t(c.n));
    Random random(k);
    for (unsigned j = 0; j < MPH_HASHES; j++)
        for (size_t i = 0; i < LA; i++)
            g.table[i][j] = random.below(m);
    // A key's sum is at most L numbers below m; in 32 bits unless m is huge.
    bool narrow = uint64_t(c.L) * (m - 1) <= UINT32_MAX;
    if (narrow && !c.pair.empty()) {
        unsigned A = c.A;
        g.pairTable.resize((c.L + 1) / 2 * A * (A + 1));
        Lanes *p = g.pairTable.data();
        for (unsigned i = 0; i < c.L; i += 2)
            for (unsigned a = 0; a < A; a++) {
                Lanes first = g.table[i * A + a];
                for (unsigned b = 0; b < A; b++)
                    *p++ = first + (i + 1 < c.L ? g.table[(i + 1) * A + b] : Lanes{0, 0, 0, 0});
                *p++ = first;
            }
        hashKeyPairs(g, c);
    } else if (narrow) {
        hashKeysAs<false>(g, c);
    } else {
        hashKeysAs<true>(g, c);
    }
    placeNodes(g);
}
// Whether the draw peels at all. The order of peeling does not change that,
// so this takes every single-node vertex of a round at once, and so can ask
// for the memory of many keys together; the order the assignment needs is
// found only for the draw that peels.
bool peelable(Graph &g, const std::atomic<unsigned> &best)
{
    g.gone.assign((size_t(g.n) + 63) / 64, 0);
    g.found.clear();
    for (uint32_t v = 0; v < g.m; v++)
        if (g.vertex[v].degree == 1)
            g.found.push_back(v);
    uint32_t peeled = 0;
    while (!g.found.empty()) {
        g.keys.clear();
        for (size_t i = 0; i < g.found.size(); i++) {
            if (i + ahead < g.found.size())
                prefetch(&g.vertex[g.found[i + ahead]]);
            const Vertex &v = g.vertex[g.found[i]];
            if (v.degree != 1)
                continue;
            uint32_t key = v.nodes / 4;
            uint64_t bit = uint64_t(1) << (key % 64);
            if (g.gone[key / 64] & bit)
                continue;
            g.gone[key / 64] |= bit;
            g.keys.push_back(key);
        }
        g.next.clear();
        for (size_t i = 0; i < g.keys.size(); i++) {
            if (i + ahead < g.keys.size())
                prefetch(&g.edge[4 * size_t(g.keys[i + ahead])]);
            if (i + ahead / 2 < g.keys.size()) {
                const uint32_t *soon = &g.edge[4 * size_t(g.keys[i + ahead / 2])];
                for (unsigned j = 0; j < MPH_HASHES; j++)
                    prefetch(&g.vertex[soon[j]]);
            }
            uint32_t key = g.keys[i];
            for (unsigned j = 0; j < MPH_HASHES; j++) {
                Vertex &u = g.vertex[g.edge[4 * size_t(key) + j]];
                u.degree--;
                u.nodes ^= 4 * key + j;
                if (u.degree == 1)
                    g.next.push_back(g.edge[4 * size_t(key) + j]);
            }
        }
        peeled += uint32_t(g.keys.size());
        std::swap(g.found, g.next);
        // An earlier draw has peeled: this one no longer counts.
        if (best.load(std::memory_order_relaxed) < g.draw)
            return false;
    }
    return peeled == g.n;
}

// Takes key's nodes off their vertices; the one at the vertex it was found
// at goes on the order list.
void removeKey(Graph &g, uint32_t key, uint32_t peeledNode)
{
    for (int j = MPH_HASHES - 1; j >= 0; j--) {
        uint32_t node = 4 * key + unsigned(j);
        Vertex &v = g.vertex[g.edge[node]];
        v.degree--;
        v.nodes ^= node;
        if (node == peeledNode)
            g.order.push_back(node);
        // The peeling goes on from this vertex soon: ask for its key now.
        if (v.degree == 1)
            prefetch(&g.edge[v.nodes & ~3u]);
    }
}

// Peels depth first from vertex v: a vertex with a single node gives up its
// key, and peeling goes on from each of that key's vertices, hash function 3
// first, before the next start. An explicit stack keeps deep graphs off the
// call stack. Answers the keys peeled.
uint32_t independ(Graph &g, uint32_t v)
{
    if (g.vertex[v].degree != 1)
        return 0;
    uint32_t node = g.vertex[v].nodes;
    removeKey(g, node / 4, node);
    uint32_t peeled = 1;
    g.stack.push_back(Frame{node / 4, int(MPH_HASHES) - 1});
    while (!g.stack.empty()) {
        Frame &f = g.stack.back();
        if (f.next < 0) {
            g.stack.pop_back();
            continue;
        }
        const Vertex &u = g.vertex[g.edge[4 * f.key + unsigned(f.next--)]];
        if (u.degree != 1)
            continue;
        uint32_t found = u.nodes;
        removeKey(g, found / 4, found);
        peeled++;
        g.stack.push_back(Frame{found / 4, int(MPH_HASHES) - 1});
    }
    return peeled;
}

// Keys come off the order list newest first; each still has the vertex it
// was peeled at unassigned, and only there. Its other unassigned vertices
// get 0 and that vertex the value that makes the key's sum its number.
void assign(Graph &g, std::vector<uint32_t> &value)
{
    uint32_t n = g.n;
    value.assign(g.m, n);
    for (size_t i = g.order.size(); i-- > 0;) {
        uint32_t node = g.order[i];
        uint32_t key = node / 4;
        const uint32_t *e = &g.edge[4 * size_t(key)];
        uint64_t sum = 0;
        for (int j = MPH_HASHES - 1; j >= 0; j--) {
            if (unsigned(j) == node % 4)
                continue;
            uint32_t &u = value[e[j]];
            if (u == n)
                u = 0;
            sum += u;
        }
        value[g.edge[node]] = uint32_t((key + n - sum % n) % n);
    }
}

// The draws are independent, so threads try them side by side, each taking
// the next ticket. The draw that counts is the first by number that peels,
// whichever thread finishes first; every draw before it is tried to the end,
// and those after it are given up.
struct Search {
    const KeyCells *cells = nullptr;
    uint32_t m0 = 0;
    unsigned before = 0;                   // draws at m0
    std::atomic<unsigned> next{0};         // the next ticket
    bool early = false;                    // the first ticket is the first grown draw
    std::atomic<unsigned> best{UINT_MAX};  // the first draw known to peel
    std::atomic<bool> outOfMemory{false};

    // Tickets are handed out in turn and name the draw to try: with early
    // set, the first names the first draw with more vertices, which for a
    // large array is the one likely to peel, so that its peeling in order
    // and assignment run beside the draws before it rather than after them.
    unsigned drawOf(unsigned ticket) const
    {
        if (!early)
            return ticket;
        return ticket == 0 ? before : ticket <= before ? ticket - 1 : ticket;
    }

    // Vertices for draw k: m0 for the first draws, then a little more for
    // each draw after the bound.
    uint32_t vertices(unsigned k) const
    {
        uint32_t m = m0;
        for (unsigned i = before; i <= k && m < UINT32_MAX; i++)
            m = grown(m);
        return m;
    }
};

// Peels a draw that peeled again, in the order the assignment follows, and
// assigns the vertex values.
void finish(Graph &g)
{
    g.gone = std::vector<uint64_t>();
    g.found = g.next = g.keys = std::vector<uint32_t>();
    placeNodes(g);
    g.order.reserve(g.n);
    uint32_t peeled = 0;
    for (uint32_t v = 0; v < g.m; v++)
        peeled += independ(g, v);
    g.repeeled = peeled == g.n;
    g.vertex = std::vector<Vertex>();
    g.stack = std::vector<Frame>();
    assign(g, g.value);
    g.order = g.edge = std::vector<uint32_t>();
}

void searchDraws(Search &s, Graph &g)
{
    try {
        for (;;) {
            unsigned ticket = s.next.fetch_add(1);
            unsigned k = s.drawOf(ticket);
            if (ticket == UINT_MAX || k > s.best.load() || s.outOfMemory.load())
                return;
            draw(g, *s.cells, k, s.vertices(k));
            if (peelable(g, s.best)) {
                g.peeled = true;
                unsigned was = s.best.load();
                while (k < was && !s.best.compare_exchange_weak(was, k)) {
                }
                if (was < k)
                    return;
                // Finished here, while other threads try the draws before
                // this one, in case none of them peels.
                finish(g);
                return;
            }
        }
    } catch (const std::bad_alloc &) {
        s.outOfMemory = true;
    }
}

} // namespace

unsigned mphThreads(uint32_t n)
{
    // A small array's draws take less than starting a thread.
    if (n < 4096)
        return 1;
    // A thread pays for its start with the draws of some 2048 keys. Each
    // holds a graph of some 32 bytes a key: all of them together stay within
    // a quarter of a gigabyte.
    uint64_t byMemory = (uint64_t(256) << 20) / (uint64_t(32) * n);
    uint64_t most = std::min<uint64_t>({std::thread::hardware_concurrency(), n / 2048, byMemory});
    return unsigned(std::clamp<uint64_t>(most, 1, 16));
}

void mphBuild(const std::vector<std::string_view> &keys, MphFunction &f, unsigned threads)
{
    KeyCells cells;
    prepareCells(cells, keys, f);
    uint32_t n = cells.n;
    if (threads == 0)
        threads = qv_plain() ? 1 : mphThreads(n);
    Search search;
    search.cells = &cells;
    search.m0 = mphVertices(n);
    search.before = std::max(failedDrawsBeforeGrowth, keyDrawsBeforeGrowth / n);
    // From about this size on, draws at m0 seldom peel (one in two hundred
    // at a hundred thousand keys), so the first grown draw is worth trying
    // first.
    search.early = threads > 1 && n >= 32768;
    std::vector<Graph> graphs(threads);
    runThreads(threads, [&](unsigned i) { searchDraws(search, graphs[i]); });
    if (search.outOfMemory)
        throw std::bad_alloc();
    Graph *won = nullptr;
    for (Graph &g : graphs)
        if (g.peeled && g.draw == search.best)
            won = &g;
    if (won == nullptr)
        Tcl_Panic("make_file_array: no draw peeled");
    for (Graph &g : graphs)
        if (&g != won)
            g = Graph();
    Graph &g = *won;
    if (!g.repeeled)
        Tcl_Panic("make_file_array: a draw that peeled does not peel again");
    f.draws = g.draw + 1;
    f.m = g.m;
    f.W = mphWidth(g.m);
    size_t LA = size_t(f.L) * f.A;
    f.randTab.resize(MPH_HASHES * LA);
    for (unsigned j = 0; j < MPH_HASHES; j++)
        for (size_t c = 0; c < LA; c++)
            f.randTab[j * LA + c] = g.table[c][j];
    f.vertexTab = std::move(g.value);
    g = Graph();

    // Every key must hash to its number as the reader computes it. Threads
    // pay for themselves here only with many keys.
    if (n < 65536)
        threads = 1;
    std::vector<uint32_t> wrong(threads, UINT32_MAX);
    runThreads(threads, [&](unsigned i) {
        uint32_t from = uint32_t(uint64_t(n) * i / threads), to = uint32_t(uint64_t(n) * (i + 1) / threads);
        for (uint32_t k = from; k < to && wrong[i] == UINT32_MAX; k++) {
            const unsigned char *key = reinterpret_cast<const unsigned char *>(keys[k].data());
            if (mphIndex(key, keys[k].size(), f.charMap, f.randTab.data(), f.vertexTab.data(), MPH_HASHES, f.L,
                         f.A, f.m, n) != k)
                wrong[i] = k;
        }
    });
    for (uint32_t k : wrong)
        if (k != UINT32_MAX)
            Tcl_Panic("make_file_array: key %u does not hash to its number", unsigned(k));
}

namespace {

// Where a build writes: a new file beside the array's, renamed over it once
// whole, so that a failed build leaves the old array as it was and a reader
// that has the old file mapped keeps it whole. A path to a symbolic link
// replaces the file the link names. A path that names something other than
// a regular file (a device, say) is written in place, as nothing can be
// renamed over it.
class ArrayOutput {
  public:
    ArrayOutput() = default;
    ~ArrayOutput()
    {
        if (file_ != nullptr)
            std::fclose(file_);
        if (!temp_.empty())
            unlink(temp_.c_str());
    }
    ArrayOutput(const ArrayOutput &) = delete;
    ArrayOutput &operator=(const ArrayOutput &) = delete;

    // Creates the file to write for path; errno on failure, else 0.
    int open(const std::string &path)
    {
        struct stat st, link;
        int fd;
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            target_ = path;
            if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
                char *real = realpath(path.c_str(), nullptr);
                if (real == nullptr)
                    return errno;
                target_ = real;
                std::free(real);
            }
            // A file we may not write stays as it is, as when it was
            // written in place.
            if (faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0)
                return errno;
            if ((fd = createTemp()) < 0)
                return errno;
            if ((st.st_uid != geteuid() || st.st_gid != getegid()) && fchown(fd, st.st_uid, st.st_gid) != 0) {
                // Not ours to give: the new file stays ours, with the mode.
            }
            if (fchmod(fd, st.st_mode & 07777) != 0)
                return errno;
        } else if (errno == ENOENT && lstat(path.c_str(), &link) != 0) {
            target_ = path;
            if ((fd = createTemp()) < 0)
                return errno;
        } else {
            // A device, a directory, or a link that names nothing yet.
            if ((fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)) < 0)
                return errno;
        }
        file_ = fdopen(fd, "wb");
        if (file_ == nullptr) {
            int err = errno;
            close(fd);
            return err;
        }
        return 0;
    }

    FILE *file() const { return file_; }

    // Writes out what is buffered and puts the file in place; errno on
    // failure, else 0.
    int commit()
    {
        FILE *fp = file_;
        file_ = nullptr;
        if (std::fflush(fp) != 0 || std::ferror(fp) != 0) {
            int err = errno;
            std::fclose(fp);
            return err != 0 ? err : EIO;
        }
        if (std::fclose(fp) != 0)
            return errno;
        if (!temp_.empty()) {
            if (rename(temp_.c_str(), target_.c_str()) != 0)
                return errno;
            temp_.clear();
        }
        return 0;
    }

  private:
    // A new file in the target's directory, named after it and hidden, made
    // with the mode that creating the array would give it. The process, the
    // output and the try tell the names apart: no two outputs alive at once
    // share an address, and one that is taken is passed by.
    int createTemp()
    {
        char self[2 * sizeof(void *) + 1];
        std::snprintf(self, sizeof self, "%zx", (size_t)reinterpret_cast<uintptr_t>(this));
        size_t slash = target_.rfind('/');
        std::string dir = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
        std::string base = target_.substr(slash == std::string::npos ? 0 : slash + 1);
        for (int tries = 0; tries < 100; tries++) {
            std::string name = dir + "." + base + "." + std::to_string(getpid()) + "-" + self + "-" + std::to_string(tries);
            int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                temp_ = name;
                return fd;
            }
            // A name too long for the directory gets a short one.
            if (errno == ENAMETOOLONG && !base.empty())
                base.clear();
            else if (errno != EEXIST)
                return -1;
        }
        errno = EEXIST;
        return -1;
    }

    FILE *file_ = nullptr;
    std::string target_; // renamed onto; empty when written in place
    std::string temp_;   // the new file until it is in place
};

struct ObjRef {
    Tcl_Obj *obj;
    explicit ObjRef(Tcl_Obj *o) : obj(o) { Tcl_IncrRefCount(obj); }
    ~ObjRef() { Tcl_DecrRefCount(obj); }
    ObjRef(const ObjRef &) = delete;
    ObjRef &operator=(const ObjRef &) = delete;
};

// Appends ": what: " and the system's text of errno to the path in the result.
int systemFailure(Tcl_Interp *interp, const char *what)
{
    Tcl_AppendResult(interp, what, Tcl_PosixError(interp), (char *)nullptr);
    return TCL_ERROR;
}

// The array's keys, as the caller's scope lists them.
int listKeys(Tcl_Interp *interp, const char *name)
{
    Tcl_Obj *cmd[3] = {Tcl_NewStringObj("array", -1), Tcl_NewStringObj("names", -1),
                       Tcl_NewStringObj(name, -1)};
    for (Tcl_Obj *o : cmd)
        Tcl_IncrRefCount(o);
    int code = Tcl_EvalObjv(interp, 3, cmd, 0);
    for (Tcl_Obj *o : cmd)
        Tcl_DecrRefCount(o);
    return code;
}

// The array's keys through "array names"; keyList holds the list.
int listedKeys(Tcl_Interp *interp, const char *name, std::unique_ptr<ObjRef> &keyList, std::vector<Tcl_Obj *> &keys)
{
    if (listKeys(interp, name) != TCL_OK)
        return TCL_ERROR;
    keyList = std::make_unique<ObjRef>(Tcl_GetObjResult(interp));
    int count;
    Tcl_Obj **element;
    if (Tcl_ListObjGetElements(interp, keyList->obj, &count, &element) != TCL_OK)
        return TCL_ERROR;
    keys.assign(element, element + count);
    return TCL_OK;
}

// The first directory of the global file_array_path, "/", name and ".mph".
int arrayPath(Tcl_Interp *interp, const char *name, std::string &path)
{
    const char *dirs = Tcl_GetVar(interp, "file_array_path", TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG);
    if (dirs == nullptr)
        return TCL_ERROR;
    int count;
    const char **dir;
    if (Tcl_SplitList(interp, dirs, &count, &dir) != TCL_OK)
        return TCL_ERROR;
    path = count > 0 ? dir[0] : "";
    Tcl_Free(reinterpret_cast<char *>(dir));
    path += "/";
    path += name;
    path += ".mph";
    return TCL_OK;
}

// fputNum over a table, a buffer at a time rather than a byte at a time.
void putNums(const std::vector<uint32_t> &numbers, unsigned width, FILE *fp)
{
    unsigned char buf[65536];
    size_t used = 0;
    for (uint32_t value : numbers) {
        if (used + width > sizeof buf) {
            std::fwrite(buf, 1, used, fp);
            used = 0;
        }
        for (unsigned i = 0; i < width; i++, value >>= 8)
            buf[used++] = (unsigned char)(value & 0xff);
    }
    std::fwrite(buf, 1, used, fp);
}

bool writeFailed(FILE *fp)
{
    return std::ferror(fp) != 0;
}

} // namespace

int Mph_make_file_array(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 2) {
        Tcl_AppendResult(interp, "Wrong # args: should be \"", argv[0], "\" arrayName", (char *)nullptr);
        return TCL_ERROR;
    }
    const char *name = argv[1];
    // The name becomes a file in the first directory of file_array_path:
    // one that names another directory would write outside it.
    if (std::strchr(name, '/') != nullptr || std::strstr(name, "..") != nullptr) {
        Tcl_AppendResult(interp, "bad array name \"", name, "\": a file-array name cannot hold \"/\" or \"..\"",
                         (char *)nullptr);
        return TCL_ERROR;
    }
    // The keys in the order "array names" gives them and, when the array
    // could be walked, the values beside them; otherwise the values are read
    // by name once the hash function is built.
    std::vector<Tcl_Obj *> keyObj, valueObj;
    std::unique_ptr<ObjRef> keyList;
    std::string path;
    bool walked = false;
    if (arrayWalk(interp, name, nullptr, nullptr)) {
        // Walked after the path is read, since reading it may run a trace
        // that changes the array; nothing runs after the walk.
        if (arrayPath(interp, name, path) != TCL_OK)
            return TCL_ERROR;
        walked = arrayWalk(interp, name, &keyObj, &valueObj);
        if (!walked && listedKeys(interp, name, keyList, keyObj) != TCL_OK)
            return TCL_ERROR;
    } else {
        if (listedKeys(interp, name, keyList, keyObj) != TCL_OK)
            return TCL_ERROR;
        if (arrayPath(interp, name, path) != TCL_OK)
            return TCL_ERROR;
    }
    uint32_t n = uint32_t(keyObj.size());
    Tcl_ResetResult(interp);
    Tcl_AppendResult(interp, path.c_str(), (char *)nullptr);
    ArrayOutput output;
    if (int err = output.open(path)) {
        errno = err;
        return systemFailure(interp, ": cannot create array file: ");
    }
    FILE *fp = output.file();

    MphFunction f;
    std::vector<std::string_view> keys;
    std::string keyBytes;
    std::vector<uint32_t> offset;
    try {
        // The keys lie all over memory: copied once, side by side, each later
        // pass over them reads them in order.
        std::vector<size_t> keyEnd(n);
        for (uint32_t k = 0; k < n; k++) {
            if (k + 32 < n)
                prefetch(keyObj[k + 32]);
            if (k + 16 < n && keyObj[k + 16]->bytes != nullptr)
                prefetch(keyObj[k + 16]->bytes);
            int len;
            const char *s = Tcl_GetStringFromObj(keyObj[k], &len);
            keyBytes.append(s, size_t(len));
            keyEnd[k] = keyBytes.size();
        }
        keys.resize(n);
        for (uint32_t k = 0; k < n; k++) {
            size_t from = k == 0 ? 0 : keyEnd[k - 1];
            keys[k] = std::string_view(keyBytes.data() + from, keyEnd[k] - from);
        }
        if (const char *refusal = mphScanKeys(keys, f)) {
            Tcl_AppendResult(interp, refusal, (char *)nullptr);
            return TCL_ERROR;
        }
    } catch (const std::bad_alloc &) {
        errno = ENOMEM;
        return systemFailure(interp, ": allocating memory: ");
    }

    bool buildFailed = false;
    auto build = [&] {
        try {
            mphBuild(keys, f);
        } catch (const std::bad_alloc &) {
            buildFailed = true;
        }
    };
    // Walked values need no script to be read, so the data area is written
    // while the hash function is built; values read by name wait for it,
    // since their traces may change the array.
    Beside builder(walked, build);
    if (!walked && buildFailed) {
        errno = ENOMEM;
        return systemFailure(interp, ": allocating memory: ");
    }
    try {
        offset.resize(2 * size_t(n) + 1);
    } catch (const std::bad_alloc &) {
        builder.join();
        errno = ENOMEM;
        return systemFailure(interp, buildFailed ? ": allocating memory: " : ": allocating more memory: ");
    }

    // The data area: each key, then its value, as bytes alone.
    std::setvbuf(fp, nullptr, _IOFBF, 1 << 20);
    uint64_t at = 0;
    int writeErr = 0;
    bool tooLarge = false;
    ObjRef arrayName(Tcl_NewStringObj(name, -1));
    for (uint32_t k = 0; k < n; k++) {
        if (walked && k + 32 < n)
            prefetch(valueObj[k + 32]);
        if (walked && k + 16 < n && valueObj[k + 16]->bytes != nullptr)
            prefetch(valueObj[k + 16]->bytes);
        Tcl_Obj *valueOf =
            walked ? valueObj[k] : Tcl_ObjGetVar2(interp, arrayName.obj, keyObj[k], TCL_LEAVE_ERR_MSG);
        if (valueOf == nullptr)
            return TCL_ERROR;
        int valueLen;
        const char *value = Tcl_GetStringFromObj(valueOf, &valueLen);
        // Offsets are 4 bytes in the file.
        if (at + keys[k].size() + uint64_t(valueLen) > UINT32_MAX) {
            tooLarge = true;
            break;
        }
        offset[2 * size_t(k)] = uint32_t(at);
        std::fwrite(keys[k].data(), 1, keys[k].size(), fp);
        at += keys[k].size();
        offset[2 * size_t(k) + 1] = uint32_t(at);
        std::fwrite(value, 1, size_t(valueLen), fp);
        at += uint64_t(valueLen);
        if (writeFailed(fp)) {
            writeErr = errno;
            break;
        }
    }
    offset[2 * size_t(n)] = uint32_t(at);
    builder.join();
    // Reading the values may have run traces that set the result.
    Tcl_ResetResult(interp);
    Tcl_AppendResult(interp, path.c_str(), (char *)nullptr);
    if (buildFailed) {
        errno = ENOMEM;
        return systemFailure(interp, ": allocating memory: ");
    }
    if (tooLarge) {
        Tcl_AppendResult(interp, ": array too large for the file format", (char *)nullptr);
        return TCL_ERROR;
    }
    if (writeErr != 0) {
        errno = writeErr;
        return systemFailure(interp, ": writing database: ");
    }

    putNums(offset, 4, fp);
    putNums(f.randTab, f.W, fp);
    putNums(f.vertexTab, f.W, fp);
    fputNum(f.m, 4, fp);
    unsigned char trailer[MPH_TRAILER_SIZE];
    std::memcpy(trailer + MPH_CHARMAP, f.charMap, 256);
    trailer[MPH_R] = MPH_HASHES;
    trailer[MPH_L] = (unsigned char)f.L;
    trailer[MPH_A] = (unsigned char)f.A;
    trailer[MPH_W] = (unsigned char)f.W;
    trailer[MPH_LAYOUT] = MPH_LAYOUT_NUMBER;
    std::memcpy(trailer + MPH_MAGIC, MPH_MAGIC_TEXT, MPH_MAGIC_SIZE);
    std::fwrite(trailer, 1, sizeof trailer, fp);
    if (int err = output.commit()) {
        errno = err;
        return systemFailure(interp, ": writing database: ");
    }
    return TCL_OK;
}
