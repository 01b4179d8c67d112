#include "make_arr.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "mph_init.h"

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

// Unseeded, like the C library's generator: the sequence continues from one
// build to the next, and the same keys need not give the same file.
uint64_t randomState = 0x2545f4914f6cdd1dULL;

uint32_t randomBelow(uint32_t m)
{
    uint64_t z = (randomState += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    z ^= z >> 31;
    return uint32_t(((z >> 32) * m) >> 32);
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

struct Graph {
    uint32_t n = 0, m = 0;
    unsigned L = 0, A = 0;
    std::vector<uint16_t> cells; // per key byte: position x A + alphabet index
    std::vector<size_t> start;   // key k's cells begin at start[k]
    std::vector<Lanes> table4;   // the random table by cell
    std::vector<uint32_t> edge;  // 4 x key + j: vertex of hash function j
    std::vector<Vertex> vertex;
    std::vector<uint32_t> order; // the node each key was peeled at, in peeling order
    std::vector<Frame> stack;
    std::vector<uint64_t> gone;  // keys taken off, one bit each
    std::vector<uint32_t> found, next, keys;
};

void prepareCells(Graph &g, const std::vector<std::string_view> &keys, const MphFunction &f)
{
    size_t total = 0;
    for (std::string_view key : keys)
        total += key.size();
    g.cells.resize(total);
    g.start.resize(keys.size() + 1);
    size_t at = 0;
    for (size_t k = 0; k < keys.size(); k++) {
        g.start[k] = at;
        for (size_t i = 0; i < keys[k].size(); i++)
            g.cells[at++] = uint16_t(i * f.A + f.charMap[(unsigned char)keys[k][i]]);
    }
    g.start[keys.size()] = at;
}

void hashKeys(Graph &g)
{
    const Lanes *table = g.table4.data();
    // A key's sum is at most L numbers below m; in 32 bits unless m is huge.
    if (uint64_t(g.L) * (g.m - 1) <= UINT32_MAX) {
        FastMod mod(g.m);
        for (uint32_t k = 0; k < g.n; k++) {
            Lanes s = {0, 0, 0, 0};
            for (size_t p = g.start[k]; p < g.start[k + 1]; p++)
                s += table[g.cells[p]];
            uint32_t *e = &g.edge[4 * size_t(k)];
            for (unsigned j = 0; j < MPH_HASHES; j++)
                e[j] = mod(s[j]);
        }
        return;
    }
    for (uint32_t k = 0; k < g.n; k++) {
        uint64_t s[MPH_HASHES] = {};
        for (size_t p = g.start[k]; p < g.start[k + 1]; p++)
            for (unsigned j = 0; j < MPH_HASHES; j++)
                s[j] += table[g.cells[p]][j];
        for (unsigned j = 0; j < MPH_HASHES; j++)
            g.edge[4 * size_t(k) + j] = uint32_t(s[j] % g.m);
    }
}

// Every key's four nodes on their vertices.
void placeNodes(Graph &g)
{
    g.vertex.assign(g.m, Vertex{0, 0});
    uint32_t nodes = 4 * g.n;
    for (uint32_t node = 0; node < nodes; node++) {
        if (node + ahead < nodes)
            __builtin_prefetch(&g.vertex[g.edge[node + ahead]]);
        Vertex &v = g.vertex[g.edge[node]];
        v.degree++;
        v.nodes ^= node;
    }
}

// Fills the random table and hashes every key to its four vertices.
void draw(Graph &g, MphFunction &f)
{
    size_t LA = size_t(g.L) * g.A;
    for (unsigned j = 0; j < MPH_HASHES; j++)
        for (size_t c = 0; c < LA; c++) {
            uint32_t v = randomBelow(g.m);
            f.randTab[j * LA + c] = v;
            g.table4[c][j] = v;
        }
    hashKeys(g);
    placeNodes(g);
}

// Whether the draw peels at all. The order of peeling does not change that,
// so this takes every single-node vertex of a round at once, and so can ask
// for the memory of many keys together; the order the assignment needs is
// found only for the draw that peels.
bool peelable(Graph &g)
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
                __builtin_prefetch(&g.vertex[g.found[i + ahead]]);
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
                __builtin_prefetch(&g.edge[4 * size_t(g.keys[i + ahead])]);
            if (i + ahead / 2 < g.keys.size()) {
                const uint32_t *soon = &g.edge[4 * size_t(g.keys[i + ahead / 2])];
                for (unsigned j = 0; j < MPH_HASHES; j++)
                    __builtin_prefetch(&g.vertex[soon[j]]);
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
            __builtin_prefetch(&g.edge[v.nodes & ~3u]);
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

} // namespace

void mphBuild(const std::vector<std::string_view> &keys, MphFunction &f)
{
    Graph g;
    g.n = uint32_t(keys.size());
    g.m = mphVertices(g.n);
    g.L = f.L;
    g.A = f.A;
    prepareCells(g, keys, f);
    size_t LA = size_t(g.L) * g.A;
    f.randTab.resize(MPH_HASHES * LA);
    g.table4.resize(LA);
    g.edge.resize(4 * size_t(g.n));
    f.draws = 0;
    unsigned drawsBeforeGrowth = std::max(failedDrawsBeforeGrowth, keyDrawsBeforeGrowth / g.n);
    for (;;) {
        f.draws++;
        draw(g, f);
        if (peelable(g))
            break;
        if (f.draws >= drawsBeforeGrowth && g.m < UINT32_MAX)
            g.m += std::max<uint32_t>(1, std::min<uint32_t>(g.m / 200, UINT32_MAX - g.m));
    }
    // The same draw again, peeled in the order the assignment follows.
    g.gone = std::vector<uint64_t>();
    g.found = g.next = g.keys = std::vector<uint32_t>();
    placeNodes(g);
    g.order.reserve(g.n);
    uint32_t peeled = 0;
    for (uint32_t v = 0; v < g.m; v++)
        peeled += independ(g, v);
    if (peeled != g.n)
        Tcl_Panic("make_file_array: a draw that peeled does not peel again");
    g.vertex = std::vector<Vertex>();
    g.stack = std::vector<Frame>();
    assign(g, f.vertexTab);
    f.m = g.m;
    f.W = mphWidth(g.m);
    for (uint32_t k = 0; k < g.n; k++) {
        const unsigned char *key = reinterpret_cast<const unsigned char *>(keys[k].data());
        if (mphIndex(key, keys[k].size(), f.charMap, f.randTab.data(), f.vertexTab.data(),
                     MPH_HASHES, f.L, f.A, f.m, g.n) != k)
            Tcl_Panic("make_file_array: key %u does not hash to its number", unsigned(k));
    }
}

namespace {

struct FileCloser {
    void operator()(FILE *fp) const { std::fclose(fp); }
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
    if (listKeys(interp, name) != TCL_OK)
        return TCL_ERROR;
    ObjRef keyList(Tcl_GetObjResult(interp));
    int count;
    Tcl_Obj **keyObj;
    if (Tcl_ListObjGetElements(interp, keyList.obj, &count, &keyObj) != TCL_OK)
        return TCL_ERROR;
    uint32_t n = uint32_t(count);

    std::string path;
    if (arrayPath(interp, name, path) != TCL_OK)
        return TCL_ERROR;
    Tcl_ResetResult(interp);
    Tcl_AppendResult(interp, path.c_str(), (char *)nullptr);
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file)
        return systemFailure(interp, ": cannot create array file: ");
    FILE *fp = file.get();

    MphFunction f;
    std::vector<uint32_t> offset;
    try {
        std::vector<std::string_view> keys(n);
        for (uint32_t k = 0; k < n; k++) {
            int len;
            const char *s = Tcl_GetStringFromObj(keyObj[k], &len);
            keys[k] = std::string_view(s, size_t(len));
        }
        if (const char *refusal = mphScanKeys(keys, f)) {
            Tcl_AppendResult(interp, refusal, (char *)nullptr);
            return TCL_ERROR;
        }
        mphBuild(keys, f);
    } catch (const std::bad_alloc &) {
        errno = ENOMEM;
        return systemFailure(interp, ": allocating memory: ");
    }
    try {
        offset.resize(2 * size_t(n) + 1);
    } catch (const std::bad_alloc &) {
        errno = ENOMEM;
        return systemFailure(interp, ": allocating more memory: ");
    }

    // The data area: each key, then its value, as bytes alone.
    std::setvbuf(fp, nullptr, _IOFBF, 1 << 20);
    uint64_t at = 0;
    int writeErr = 0;
    ObjRef arrayName(Tcl_NewStringObj(name, -1));
    for (uint32_t k = 0; k < n; k++) {
        int keyLen, valueLen;
        const char *key = Tcl_GetStringFromObj(keyObj[k], &keyLen);
        Tcl_Obj *valueObj = Tcl_ObjGetVar2(interp, arrayName.obj, keyObj[k], TCL_LEAVE_ERR_MSG);
        if (valueObj == nullptr)
            return TCL_ERROR;
        const char *value = Tcl_GetStringFromObj(valueObj, &valueLen);
        // Offsets are 4 bytes in the file.
        if (at + uint64_t(keyLen) + uint64_t(valueLen) > UINT32_MAX) {
            Tcl_ResetResult(interp);
            Tcl_AppendResult(interp, path.c_str(), ": array too large for the file format", (char *)nullptr);
            return TCL_ERROR;
        }
        offset[2 * size_t(k)] = uint32_t(at);
        std::fwrite(key, 1, size_t(keyLen), fp);
        at += uint64_t(keyLen);
        offset[2 * size_t(k) + 1] = uint32_t(at);
        std::fwrite(value, 1, size_t(valueLen), fp);
        at += uint64_t(valueLen);
        if (writeFailed(fp)) {
            writeErr = errno;
            break;
        }
    }
    offset[2 * size_t(n)] = uint32_t(at);
    // Reading the values may have run traces that set the result.
    Tcl_ResetResult(interp);
    Tcl_AppendResult(interp, path.c_str(), (char *)nullptr);
    if (writeErr != 0) {
        errno = writeErr;
        return systemFailure(interp, ": writing database: ");
    }

    for (uint32_t o : offset)
        fputNum(o, 4, fp);
    for (uint32_t t : f.randTab)
        fputNum(t, f.W, fp);
    for (uint32_t g : f.vertexTab)
        fputNum(g, f.W, fp);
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
    if (std::fflush(fp) != 0 || writeFailed(fp))
        return systemFailure(interp, ": writing database: ");
    if (std::fclose(file.release()) != 0)
        return systemFailure(interp, ": writing database: ");
    return TCL_OK;
}
