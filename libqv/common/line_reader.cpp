#include "common/line_reader.h"

#include <cerrno>
#include <cstring>

// Whether NUL bytes and CRs occur is noted as the data comes in: only then
// must a piece be searched for them, and most files have none.
static void noteBytes(LineReader *r, const char *p, size_t n)
{
    if (r->nulEnds && !r->nulSeen && std::memchr(p, '\0', n) != nullptr)
        r->nulSeen = true;
    if (r->crEnds && !r->crSeen && std::memchr(p, '\r', n) != nullptr)
        r->crSeen = true;
}

void lineReaderText(LineReader *r, char *text, size_t len)
{
    r->fp = nullptr;
    r->block = text;
    r->size = len;
    r->start = 0;
    r->end = len;
    r->eof = true;
    r->error = 0;
    r->nulSeen = r->crSeen = r->skipping = false;
    r->term = nullptr;
    noteBytes(r, text, len);
}

// The first line end in the n bytes at s, or null.
static inline char *findEnd(const LineReader *r, char *s, size_t n)
{
    char *nl = static_cast<char *>(std::memchr(s, '\n', n));
    if (r->crSeen) {
        char *cr = static_cast<char *>(std::memchr(s, '\r', nl != nullptr ? (size_t)(nl - s) : n));
        if (cr != nullptr)
            return cr;
    }
    return nl;
}

// The length of the line end at e, before the data's end: 2 for CR LF.
static inline size_t endLength(const char *e, const char *end)
{
    return *e == '\r' && e + 1 < end && e[1] == '\n' ? 2 : 1;
}

// Keeps the unread data at the front of the block and fills the block up
// from the file. False after a failed read, which also drops the data.
static bool refill(LineReader *r)
{
    if (r->beforeRefill != nullptr)
        r->beforeRefill(r->refillData);
    size_t rest = r->end - r->start;
    std::memmove(r->block, r->block + r->start, rest);
    r->start = 0;
    r->end = rest;
    while (!r->eof && r->end < r->size) {
        size_t want = r->size - r->end;
        size_t got = std::fread(r->block + r->end, 1, want, r->fp);
        noteBytes(r, r->block + r->end, got);
        r->end += got;
        if (got < want) {
            r->eof = true;
            if (std::ferror(r->fp)) {
                r->error = errno != 0 ? errno : EIO;
                r->start = r->end = 0;
                return false;
            }
        }
    }
    return true;
}

// Drops the rest of a long line, up to and including its end; false after
// a failed read.
static bool skipRest(LineReader *r)
{
    for (;;) {
        char *s = r->block + r->start;
        char *e = findEnd(r, s, r->end - r->start);
        if (e != nullptr) {
            // A CR last in the block may be the first half of CR LF.
            if (*e == '\r' && e + 1 == r->block + r->end && !r->eof) {
                r->start = (size_t)(e - r->block);
                if (!refill(r))
                    return false;
                continue;
            }
            r->start = (size_t)(e - r->block) + endLength(e, r->block + r->end);
            break;
        }
        r->start = r->end;
        if (r->eof)
            break;
        if (!refill(r))
            return false;
    }
    r->skipping = false;
    return true;
}

bool lineNextPiece(LineReader *r, LinePiece *piece)
{
    if (r->skipping && !skipRest(r))
        return false;
    // More than limit bytes at hand, or all there is: a line end within
    // the limit can be seen whole.
    if (r->end - r->start <= r->limit && !r->eof && !refill(r))
        return false;
    // The fields in locals: the stores into the text below could change
    // any of them as far as the compiler knows.
    char *const s = r->block + r->start;
    char *const end = r->block + r->end;
    const size_t avail = (size_t)(end - s);
    if (avail == 0)
        return false;
    const size_t n = avail < r->limit ? avail : r->limit;
    char *e = findEnd(r, s, n);
    char *next, *stop; // the next piece, and where the terminator goes
    bool cut = false;
    if (e != nullptr) {
        next = e + endLength(e, end);
        stop = r->keepEnd ? e + 1 : e;
        if (r->keepEnd && r->crSeen)
            *e = '\n';
    } else {
        next = stop = s + n;
        cut = avail > n;
        r->skipping = cut && r->dropRest;
    }
    r->start = (size_t)(next - r->block);
    // The terminator's byte is put back only when data still to be read
    // holds it.
    if (stop >= next && stop < end) {
        r->term = stop;
        r->termSaved = *stop;
    }
    *stop = '\0';
    size_t len = (size_t)(stop - s);
    if (r->nulSeen) {
        if (const char *z = static_cast<const char *>(std::memchr(s, '\0', len)))
            len = (size_t)(z - s);
    }
    piece->text = s;
    piece->len = len;
    piece->cut = cut;
    return true;
}
