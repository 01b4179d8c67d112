// One reader of text lines in bounded pieces, for every command that reads
// lines: the post-scanner's sources, the message database's result files and
// the symbol files. A piece is what fgets with room for limit bytes would
// give: at most limit bytes, ending after the line's end when it fits. Each
// reader keeps its own limits through the settings.
#ifndef QV_COMMON_LINE_READER_H
#define QV_COMMON_LINE_READER_H

#include <cstddef>
#include <cstdio>
#include <cstring>

struct LineReader {
    // Set by the caller before the first piece.
    FILE *fp = nullptr;    // null: the block holds the whole text (lineReaderText)
    char *block = nullptr; // size bytes of data and one more for a terminator
    size_t size = 0;       // more than limit
    size_t limit = 0;      // the longest piece, its line end counted
    bool keepEnd = true;   // a piece holds its line end, else it ends before it
    bool dropRest = true;  // a longer line's rest is skipped, else it comes as further pieces
    bool nulEnds = false;  // a NUL byte ends the piece's text (len stops there)
    bool crEnds = false;   // CR and CR LF end a line too, as in the C front end;
                           // a kept line end is then always one LF
    // Called before a read moves the block's data: pieces handed out
    // earlier stay where they are until then.
    void (*beforeRefill)(void *data) = nullptr;
    void *refillData = nullptr;

    // The reader's own.
    size_t start = 0, end = 0; // the unread data in the block
    bool eof = false;
    int error = 0;             // errno of a failed read: no piece comes after it
    bool nulSeen = false;      // a NUL byte was read (searched only when it matters)
    bool crSeen = false;       // a CR was read
    bool skipping = false;     // the rest of a long line is still to be dropped
    char *term = nullptr;      // the byte the last piece's terminator replaced,
    char termSaved = 0;        // and its value, put back at the next piece
};

struct LinePiece {
    char *text;  // in the block, NUL-terminated until the next piece
    size_t len;  // its length, up to a NUL byte with nulEnds
    bool cut;    // the line goes on after it: the terminator lies on the
                 // next piece's first byte, so a piece kept longer needs a copy
};

// Makes r read the whole of the len bytes at text (followed by one byte
// more for the terminator); the settings are kept.
void lineReaderText(LineReader *r, char *text, size_t len);

// The next piece: false at the end of the data and after a read error
// (r->error tells them apart).
inline bool lineNext(LineReader *r, LinePiece *piece);

// lineNext for every case; lineNext itself takes the common one, a line
// that ends within the limit in LF-only data at hand, without a call.
bool lineNextPiece(LineReader *r, LinePiece *piece);

inline bool lineNext(LineReader *r, LinePiece *piece)
{
    if (r->term != nullptr) {
        *r->term = r->termSaved;
        r->term = nullptr;
    }
    char *const s = r->block + r->start;
    char *e;
    if (r->end - r->start > r->limit && !r->skipping && !r->crSeen &&
        (e = static_cast<char *>(std::memchr(s, '\n', r->limit))) != nullptr) {
        r->start += (size_t)(e - s) + 1;
        char *stop = e;
        if (r->keepEnd) {
            // On the next piece's first byte.
            stop = e + 1;
            r->term = stop;
            r->termSaved = *stop;
        }
        *stop = '\0';
        piece->text = s;
        piece->len = (size_t)(stop - s);
        piece->cut = false;
        if (r->nulSeen) {
            if (const char *z = static_cast<const char *>(std::memchr(s, '\0', piece->len)))
                piece->len = (size_t)(z - s);
        }
        return true;
    }
    return lineNextPiece(r, piece);
}

#endif
