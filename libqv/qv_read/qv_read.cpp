#include "qv_read/qv_read.h"

#include <cstdio>

// The longest piece of a line one row holds; longer lines take several rows.
static const int pieceChars = 4095;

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

    // Read through the channel, so that what it holds buffered is listed too.
    Tcl_DString line, listing;
    Tcl_DStringInit(&line);
    Tcl_DStringInit(&listing);
    unsigned number = 0;
    while (Tcl_Gets(chan, &line) >= 0) {
        // Only the last line of the file can lack its newline.
        if (!Tcl_Eof(chan))
            Tcl_DStringAppend(&line, "\n", 1);
        const char *piece = Tcl_DStringValue(&line);
        const char *end = piece + Tcl_DStringLength(&line);
        while (piece < end) {
            const char *next = end - piece <= pieceChars ? end : Tcl_UtfAtIndex(piece, pieceChars);
            char row[32];
            std::snprintf(row, sizeof row, "%6u  ", ++number);
            Tcl_DStringAppend(&listing, row, -1);
            Tcl_DStringAppend(&listing, piece, int(next - piece));
            piece = next;
        }
        Tcl_DStringSetLength(&line, 0);
    }
    Tcl_DStringFree(&line);
    // A channel that would block keeps what it gave; any other error drops it.
    if (!Tcl_Eof(chan) && !Tcl_InputBlocked(chan)) {
        int err = Tcl_GetErrno();
        Tcl_DStringFree(&listing);
        Tcl_SetErrno(err);
        Tcl_AppendResult(interp, "error reading \"", argv[1], "\": ", Tcl_PosixError(interp), (char *)nullptr);
        return TCL_ERROR;
    }
    int len = Tcl_DStringLength(&listing);
    if (len > 0 && Tcl_DStringValue(&listing)[len - 1] != '\n')
        Tcl_DStringAppend(&listing, "\n", 1);
    Tcl_DStringResult(interp, &listing);
    return TCL_OK;
}

int qv_Read_Init(Tcl_Interp *interp)
{
    Tcl_CreateCommand(interp, "qv_read", Qv_ReadCmd, nullptr, nullptr);
    return TCL_OK;
}
