#include "cksum/cksum.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

#include <openssl/evp.h>

namespace {

const size_t blockSize = 1 << 18;

// The digest of the blocks readBlock yields until it answers 0, as 32
// lowercase hexadecimal digits. A negative answer is a read error: false,
// errno set.
template <typename Read> bool crunch(Read readBlock, char *block, char hex[33])
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1) {
        errno = ENOMEM;
        return false;
    }
    for (;;) {
        long got = readBlock(block, blockSize);
        if (got < 0)
            return false;
        if (got == 0)
            break;
        EVP_DigestUpdate(ctx.get(), block, size_t(got));
    }
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    if (EVP_DigestFinal_ex(ctx.get(), md, &len) != 1 || len != 16) {
        errno = ENOMEM;
        return false;
    }
    static const char digits[] = "0123456789abcdef";
    for (unsigned i = 0; i < 16; i++) {
        hex[2 * i] = digits[md[i] >> 4];
        hex[2 * i + 1] = digits[md[i] & 15];
    }
    hex[32] = '\0';
    return true;
}

int readFailure(Tcl_Interp *interp, const char *name, int err)
{
    Tcl_ResetResult(interp);
    Tcl_SetErrno(err);
    Tcl_AppendResult(interp, "error reading \"", name, "\": ", Tcl_PosixError(interp), (char *)nullptr);
    return TCL_ERROR;
}

int digestPath(Tcl_Interp *interp, const char *path, char *block, char hex[33])
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Tcl_ResetResult(interp);
        Tcl_AppendResult(interp, "unable to open ", path, " for reading", (char *)nullptr);
        return TCL_ERROR;
    }
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    bool ok = crunch(
        [fd](char *buf, size_t size) {
            for (;;) {
                ssize_t got = read(fd, buf, size);
                if (got >= 0 || errno != EINTR)
                    return long(got);
            }
        },
        block, hex);
    int err = errno;
    close(fd);
    return ok ? TCL_OK : readFailure(interp, path, err);
}

// What is left to read on the channel, as bytes: its buffered input counts,
// and its translation is set aside while reading.
int digestChannel(Tcl_Interp *interp, const char *id, char *block, char hex[33])
{
    int mode;
    Tcl_Channel chan = Tcl_GetChannel(interp, id, &mode);
    if (chan == nullptr)
        return TCL_ERROR;
    if ((mode & TCL_READABLE) == 0) {
        Tcl_ResetResult(interp);
        Tcl_AppendResult(interp, "\"", id, "\" wasn't opened for reading", (char *)nullptr);
        return TCL_ERROR;
    }
    static const char *const kept[] = {"-translation", "-encoding", "-eofchar"};
    Tcl_DString saved[3];
    for (int i = 0; i < 3; i++) {
        Tcl_DStringInit(&saved[i]);
        Tcl_GetChannelOption(nullptr, chan, kept[i], &saved[i]);
    }
    Tcl_SetChannelOption(nullptr, chan, "-translation", "binary");
    bool ok = crunch(
        [chan](char *buf, size_t size) {
            int got = Tcl_Read(chan, buf, int(size));
            if (got >= 0)
                return long(got);
            // A channel that would block has given all it has for now.
            if (Tcl_InputBlocked(chan))
                return 0L;
            errno = Tcl_GetErrno();
            return -1L;
        },
        block, hex);
    int err = errno;
    for (int i = 0; i < 3; i++) {
        Tcl_SetChannelOption(nullptr, chan, kept[i], Tcl_DStringValue(&saved[i]));
        Tcl_DStringFree(&saved[i]);
    }
    return ok ? TCL_OK : readFailure(interp, id, err);
}

} // namespace

int CKSUM_cksum(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc < 2) {
        Tcl_AppendResult(interp, "wrong # of args. should be '", argv[0], " (<file> ... | -f <fileId> ...)",
                         (char *)nullptr);
        return TCL_ERROR;
    }
    std::unique_ptr<char[]> block(new char[blockSize]);
    bool channels = std::strcmp(argv[1], "-f") == 0;
    char hex[33];
    for (int i = channels ? 2 : 1; i < argc; i++) {
        int code = channels ? digestChannel(interp, argv[i], block.get(), hex)
                            : digestPath(interp, argv[i], block.get(), hex);
        if (code != TCL_OK)
            return TCL_ERROR;
        Tcl_AppendElement(interp, hex);
    }
    return TCL_OK;
}

int CKSUM_Init(Tcl_Interp *interp)
{
    Tcl_CreateCommand(interp, "cksum", CKSUM_cksum, nullptr, nullptr);
    return TCL_OK;
}
