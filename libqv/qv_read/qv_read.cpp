#include "qv_read/qv_read.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

// The longest piece of a line one row holds; longer lines take several rows.
static const int pieceChars = 4095;
// Characters taken from the channel at a time: endless input is read in
// bounded steps, never as one line.
static const int readChars = 1 << 16;
// A Tcl value holds at most INT_MAX bytes, its terminator included.
static const size_t listingMax = INT_MAX - 1;

// The listing grows in memory of its own, so that running out of it, or
// past what a Tcl value can hold, fails the command and not the process.
struct Listing {
    char *text = nullptr;
    size_t len = 0;
    size_t room = 0;
};

static bool listingAppend(Listing *l, const char *s, size_t n)
{
    if (n > listingMax - l->len)
        return false;
    if (l->len + n + 1 > l->room) {
        size_t room = l->room > 0 ? l->room : 1 << 16;
        while (room < l->len + n + 1)
            room = room < (listingMax + 1) / 2 ? room * 2 : listingMax + 1;
        char *text = Tcl_AttemptRealloc(l->text, (unsigned)room);
        if (text == nullptr)
            return false;
        l->text = text;
        l->room = room;
    }
    std::memcpy(l->text + l->len, s, n);
    l->len += n;
    return true;
}

static bool listingRow(Listing *l, unsigned number, const char *a, size_t an, const char *b, size_t bn)
{
    char row[32];
    int k = std::snprintf(row, sizeof row, "%6u  ", number);
    return listingAppend(l, row, (size_t)k) && listingAppend(l, a, an) && listingAppend(l, b, bn);
}

// Where the text from s ends after at most chars characters, and not past
// end; *taken is the count of characters it holds.
static const char *afterChars(const char *s, const char *end, int chars, int *taken)
{
    int n = 0;
    while (n < chars && s < end) {
        s = Tcl_UtfNext(s);
        n++;
    }
    *taken = n;
    return s < end ? s : end;
}

int Qv_ReadCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 2) {
        Tcl_AppendResult(interp, "usage : ", argv[0], " fileId", (char *)nullptr);
        return TCL_ERROR;
    }
    int mode;
    Tcl_Channel chan = Tcl_GetChannel(interp, argv[1], &mode);
    if (chan == nullptr)
        return TCL_ERROR;
    if ((mode & TCL_READABLE) == 0) {
        Tcl_AppendResult(interp, "\"", argv[1], "\" wasn't opened for reading", (char *)nullptr);
        return TCL_ERROR;
    }

    // Read through the channel, so that what it holds buffered is listed
    // too. The piece begun in one read and ended in a later one waits in
    // pending.
    Tcl_Obj *chunk = Tcl_NewObj();
    Tcl_IncrRefCount(chunk);
    Tcl_DString pending;
    Tcl_DStringInit(&pending);
    int pendingChars = 0;
    Listing listing;
    unsigned number = 0;
    bool full = false;
    int got;
    while (!full && (got = Tcl_ReadChars(chan, chunk, readChars, 0)) > 0) {
        int bytes;
        const char *s = Tcl_GetStringFromObj(chunk, &bytes);
        const char *end = s + bytes;
        while (s < end) {
            const char *nl = static_cast<const char *>(std::memchr(s, '\n', (size_t)(end - s)));
            const char *lineEnd = nl != nullptr ? nl + 1 : end;
            // Fewer bytes than characters room: no need to count them.
            int room = pieceChars - pendingChars, taken = -1;
            const char *cut = lineEnd - s <= room ? lineEnd : afterChars(s, lineEnd, room, &taken);
            if (cut == end && nl == nullptr && taken < 0)
                taken = Tcl_NumUtfChars(s, (int)(cut - s));
            if (cut == end && nl == nullptr && taken < room) {
                // The read ended inside the piece.
                Tcl_DStringAppend(&pending, s, (int)(cut - s));
                pendingChars += taken;
            } else {
                if (!listingRow(&listing, ++number, Tcl_DStringValue(&pending),
                                (size_t)Tcl_DStringLength(&pending), s, (size_t)(cut - s))) {
                    full = true;
                    break;
                }
                Tcl_DStringSetLength(&pending, 0);
                pendingChars = 0;
            }
            s = cut;
        }
    }
    Tcl_DecrRefCount(chunk);
    // The last line, without its newline.
    if (!full && Tcl_DStringLength(&pending) > 0)
        full = !listingRow(&listing, ++number, Tcl_DStringValue(&pending), (size_t)Tcl_DStringLength(&pending),
                           "", 0);
    Tcl_DStringFree(&pending);
    // A channel that would block keeps what it gave; any other error drops it.
    if (full || (!Tcl_Eof(chan) && !Tcl_InputBlocked(chan))) {
        int err = full ? ENOMEM : Tcl_GetErrno();
        Tcl_Free(listing.text);
        Tcl_SetErrno(err);
        Tcl_AppendResult(interp, "error reading \"", argv[1], "\": ", Tcl_PosixError(interp), (char *)nullptr);
        return TCL_ERROR;
    }
    if (listing.len > 0 && listing.text[listing.len - 1] != '\n' && !listingAppend(&listing, "\n", 1)) {
        Tcl_Free(listing.text);
        Tcl_SetErrno(ENOMEM);
        Tcl_AppendResult(interp, "error reading \"", argv[1], "\": ", Tcl_PosixError(interp), (char *)nullptr);
        return TCL_ERROR;
    }
    if (listing.len == 0) {
        Tcl_Free(listing.text);
        return TCL_OK;
    }
    // The result takes the listing's memory as its string, without a copy.
    char *text = Tcl_AttemptRealloc(listing.text, (unsigned)(listing.len + 1));
    if (text == nullptr)
        text = listing.text;
    text[listing.len] = '\0';
    Tcl_Obj *result = Tcl_NewObj();
    Tcl_InvalidateStringRep(result);
    result->bytes = text;
    result->length = (int)listing.len;
    Tcl_SetObjResult(interp, result);
    return TCL_OK;
}

int qv_Read_Init(Tcl_Interp *interp)
{
    Tcl_CreateCommand(interp, "qv_read", Qv_ReadCmd, nullptr, nullptr);
    return TCL_OK;
}
