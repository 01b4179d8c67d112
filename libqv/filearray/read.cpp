#include "filearray/read.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/mman.h>
#include <sys/stat.h>

#include "filearray/fast.h"
#include "filearray/format.h"

uint32_t fgetNum(unsigned width, const unsigned char *bytes)
{
    uint32_t value = 0;
    for (unsigned i = width; i-- > 0;)
        value = (value << 8) | bytes[i];
    return value;
}

namespace {

// Our own reason, where the file contradicts itself.
const char *const badOffsets = "offsets outside the data area";

// Bytes the file holds after the data area, besides the hash tables: the
// last offset (D), m and the trailer.
const uint64_t tailSize = 4 + 4 + MPH_TRAILER_SIZE;

// How a command failed: its phrase, then the system's text of err, or a
// reason of our own. named puts the path or identifier in front.
struct Failure {
    const char *phrase = nullptr;
    bool named = true;
    int err = 0;
    const char *reason = nullptr;
};

Failure failed(const char *phrase, int err, const char *reason = nullptr, bool named = true)
{
    Failure f;
    f.phrase = phrase;
    f.named = named;
    f.err = err;
    f.reason = reason;
    return f;
}

int report(Tcl_Interp *interp, const char *name, const Failure &f)
{
    Tcl_ResetResult(interp);
    if (f.named)
        Tcl_AppendResult(interp, name, (char *)nullptr);
    Tcl_AppendResult(interp, f.phrase, (char *)nullptr);
    if (f.reason != nullptr) {
        Tcl_AppendResult(interp, f.reason, (char *)nullptr);
    } else if (f.err != 0) {
        Tcl_SetErrno(f.err);
        Tcl_AppendResult(interp, Tcl_PosixError(interp), (char *)nullptr);
    }
    return TCL_ERROR;
}

// Checks the trailer and the hash tables of the mapped file against its
// length before it allocates or reads, and copies the tables out widened.
Failure loadArray(const unsigned char *map, uint64_t size, MphHandle **out)
{
    const unsigned char *tail = map + size - (4 + MPH_TRAILER_SIZE);
    const unsigned char *trailer = tail + 4;
    // The magic first: without it the layout byte means nothing.
    if (std::memcmp(trailer + MPH_MAGIC, MPH_MAGIC_TEXT, MPH_MAGIC_SIZE) != 0)
        return failed(": not an array file", 0);
    if (trailer[MPH_LAYOUT] != MPH_LAYOUT_NUMBER)
        return failed(": unknown layout", 0);

    uint32_t m = fgetNum(4, tail);
    unsigned r = trailer[MPH_R], L = trailer[MPH_L], A = trailer[MPH_A], W = trailer[MPH_W];
    if (m == 0 || r == 0 || L == 0 || A == 0 || (W != 1 && W != 2 && W != 4))
        return failed(": not an array file", 0);
    for (unsigned c = 0; c < 256; c++)
        if (trailer[MPH_CHARMAP + c] >= A)
            return failed(": not an array file", 0);
    uint64_t randCount = uint64_t(r) * L * A;
    uint64_t numbers = randCount + m;
    uint64_t tableBytes = W * numbers;
    if (tailSize + tableBytes > size)
        return failed(": error seeking trailer: ", EINVAL);
    // p: the last number of the offset table, D.
    uint64_t p = size - tailSize - tableBytes;
    uint32_t dataEnd = fgetNum(4, map + p);
    if (dataEnd > p || (p - dataEnd) % 8 != 0 || p == dataEnd || (p - dataEnd) / 8 > UINT32_MAX)
        return failed(": not an array file", 0);

    // Room for the tables and, past a 16-byte boundary, the four-wide copy.
    bool wide = r == 4 && uint64_t(L) * (m - 1) <= UINT32_MAX;
    size_t laneBytes = wide ? 16 * (size_t(L) * A + 1) : 0;
    MphHandle *h = static_cast<MphHandle *>(std::malloc(sizeof(MphHandle) + 4 * numbers + laneBytes));
    if (h == nullptr)
        return failed("error allocating memory: ", ENOMEM, nullptr, false);
    h->next = nullptr;
    h->owner = nullptr;
    h->file = nullptr;
    h->map = map;
    h->mapSize = size_t(size);
    h->dataEnd = dataEnd;
    h->count = uint32_t((p - dataEnd) / 8);
    h->randTab = reinterpret_cast<uint32_t *>(h + 1);
    h->vertexTab = h->randTab + randCount;
    h->vertices = m;
    std::memcpy(h->trailer, trailer, MPH_TRAILER_SIZE);
    // Both tables follow D.
    const unsigned char *table = map + p + 4;
    for (uint64_t i = 0; i < numbers; i++)
        h->randTab[i] = fgetNum(W, table + i * W);
    h->lanes = nullptr;
    if (wide) {
        uintptr_t end = reinterpret_cast<uintptr_t>(h->vertexTab + m);
        uint32_t *lanes = reinterpret_cast<uint32_t *>((end + 15) & ~uintptr_t(15));
        if (mphLanes(lanes, h->randTab, size_t(L) * A, L, m))
            h->lanes = lanes;
    }
    *out = h;
    return Failure{};
}

// Maps the file behind fd whole and loads its tables.
Failure mapArray(int fd, MphHandle **out)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return failed(": error seeking trailer: ", errno);
    uint64_t size = st.st_size > 0 ? uint64_t(st.st_size) : 0;
    if (size < 4 + MPH_TRAILER_SIZE || size > SIZE_MAX)
        return failed(": error seeking trailer: ", EINVAL);
    void *map = mmap(nullptr, size_t(size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (map == MAP_FAILED)
        return failed(": error reading trailer: ", errno);
    Failure f = loadArray(static_cast<const unsigned char *>(map), size, out);
    if (f.phrase != nullptr)
        munmap(map, size_t(size));
    return f;
}

void freeHandle(MphHandle *h)
{
    munmap(const_cast<unsigned char *>(h->map), h->mapSize);
    std::free(h);
}

// The element number of a key, as mphIndex gives it.
uint32_t lookupIndex(const MphHandle *h, const unsigned char *key, size_t len)
{
    const unsigned char *map = h->trailer + MPH_CHARMAP;
    unsigned A = h->trailer[MPH_A];
    if (h->lanes == nullptr)
        return mphIndex(key, len, map, h->randTab, h->vertexTab, h->trailer[MPH_R], h->trailer[MPH_L], A,
                        h->vertices, h->count);
    return mphLanesIndex(key, len, map, h->lanes, h->vertexTab, A, h->vertices, h->count);
}

MphHandle *findHandle(const MphArrays *arrays, Tcl_Channel chan)
{
    for (MphHandle *h = arrays->list; h != nullptr; h = h->next)
        if (h->file == chan)
            return h;
    return nullptr;
}

void unlinkHandle(MphHandle *gone)
{
    if (gone->owner == nullptr)
        return;
    for (MphHandle **h = &gone->owner->list; *h != nullptr; h = &(*h)->next)
        if (*h == gone) {
            *h = gone->next;
            return;
        }
}

// However the channel gets closed, its handle goes with it, so that no later
// channel is taken for the array.
void arrayClosed(ClientData data)
{
    MphHandle *h = static_cast<MphHandle *>(data);
    unlinkHandle(h);
    freeHandle(h);
}

int usage(Tcl_Interp *interp, const char *cmd, const char *args)
{
    Tcl_AppendResult(interp, "Wrong # args: should be \"", cmd, "\" ", args, (char *)nullptr);
    return TCL_ERROR;
}

// The open array behind a file identifier.
MphHandle *arrayOf(ClientData arrays, Tcl_Interp *interp, const char *id)
{
    Tcl_Channel chan = Tcl_GetChannel(interp, id, nullptr);
    if (chan == nullptr)
        return nullptr;
    MphHandle *h = findHandle(static_cast<MphArrays *>(arrays), chan);
    if (h == nullptr)
        Tcl_AppendResult(interp, id, ": not an array file", (char *)nullptr);
    return h;
}

} // namespace

void Mph_DeleteArrays(ClientData data, Tcl_Interp *)
{
    MphArrays *arrays = static_cast<MphArrays *>(data);
    for (MphHandle *h = arrays->list; h != nullptr; h = h->next)
        h->owner = nullptr;
    delete arrays;
}

int Mph_open_file_array(ClientData arrays, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 2)
        return usage(interp, argv[0], "pathname");
    const char *path = argv[1];
    // Opened as a file whatever the name holds: a name never starts a pipeline.
    Tcl_Channel chan = Tcl_OpenFileChannel(interp, path, "r", 0);
    if (chan == nullptr)
        return TCL_ERROR;
    Tcl_RegisterChannel(interp, chan);
    Tcl_ResetResult(interp);

    MphHandle *h = nullptr;
    Failure f;
    ClientData fd;
    if (Tcl_GetChannelHandle(chan, TCL_READABLE, &fd) != TCL_OK)
        f = failed(": error seeking trailer: ", ESPIPE);
    else
        f = mapArray(int(reinterpret_cast<intptr_t>(fd)), &h);
    if (h == nullptr) {
        std::string name = path;
        Tcl_UnregisterChannel(interp, chan);
        return report(interp, name.c_str(), f);
    }
    MphArrays *open = static_cast<MphArrays *>(arrays);
    h->file = chan;
    h->owner = open;
    h->next = open->list;
    open->list = h;
    Tcl_CreateCloseHandler(chan, arrayClosed, h);
    Tcl_AppendResult(interp, Tcl_GetChannelName(chan), (char *)nullptr);
    return TCL_OK;
}

int Mph_read_file_array(ClientData arrays, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 3)
        return usage(interp, argv[0], "fileArrayId index");
    MphHandle *h = arrayOf(arrays, interp, argv[1]);
    if (h == nullptr)
        return TCL_ERROR;
    const char *key = argv[2];
    size_t len = std::strlen(key);
    unsigned L = h->trailer[MPH_L];
    if (len > L)
        return TCL_OK;
    uint32_t k = lookupIndex(h, reinterpret_cast<const unsigned char *>(key), len);
    // Within the file: the offset table was checked to end before the tables.
    const unsigned char *addr = h->map + h->dataEnd + 8 * size_t(k);
    uint32_t a = fgetNum(4, addr), b = fgetNum(4, addr + 4), c = fgetNum(4, addr + 8);
    if (a > b || b > c || c > h->dataEnd)
        return report(interp, argv[1], failed("error reading data address: ", 0, badOffsets, false));
    if (b - a != len || std::memcmp(h->map + a, key, len) != 0)
        return TCL_OK;
    size_t valueLen = c - b;
    if (valueLen > size_t(INT_MAX))
        return report(interp, argv[1], failed("error reading database item: ", 0, "value too large", false));
    Tcl_SetObjResult(interp, Tcl_NewStringObj(reinterpret_cast<const char *>(h->map + b), int(valueLen)));
    return TCL_OK;
}

int Mph_close_file_array(ClientData arrays, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 2)
        return usage(interp, argv[0], "fileArrayId");
    MphHandle *h = arrayOf(arrays, interp, argv[1]);
    if (h == nullptr)
        return TCL_ERROR;
    Tcl_DeleteCloseHandler(h->file, arrayClosed, h);
    unlinkHandle(h);
    freeHandle(h);
    Tcl_Obj *cmd[2] = {Tcl_NewStringObj("close", -1), Tcl_NewStringObj(argv[1], -1)};
    for (Tcl_Obj *o : cmd)
        Tcl_IncrRefCount(o);
    int code = Tcl_EvalObjv(interp, 2, cmd, 0);
    for (Tcl_Obj *o : cmd)
        Tcl_DecrRefCount(o);
    return code;
}
