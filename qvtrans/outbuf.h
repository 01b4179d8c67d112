// The translator's output buffer: records are gathered here and passed on
// in large pieces.
#ifndef QVTRANS_OUTBUF_H
#define QVTRANS_OUTBUF_H

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace qvtrans {

// The output of a translation. Everything written to it goes through a
// buffer and is passed on in large pieces by out_flush, which the end of a
// translation calls, and its end after a fault.
struct OutBuf {
    FILE *to = nullptr;
    bool failed = false;                   // a write to it failed
    char *next = nullptr, *end = nullptr; // the free part of the buffer
    char *start = nullptr;                // the buffer
    OutBuf() = default;
    OutBuf(const OutBuf &) = delete;
    OutBuf &operator=(const OutBuf &) = delete;
    ~OutBuf();
};
void out_grow(OutBuf &o, std::size_t n);
void out_flush(OutBuf &o);

// n above 16: at most two overlapping copies up to 64 bytes.
inline void copy_over16(char *d, const char *s, std::size_t n)
{
    if (n <= 32) {
        std::memcpy(d, s, 16);
        std::memcpy(d + n - 16, s + n - 16, 16);
    } else if (n <= 64) {
        std::memcpy(d, s, 32);
        std::memcpy(d + n - 32, s + n - 32, 32);
    } else {
        std::memcpy(d, s, n);
    }
}

inline void out_text(OutBuf &o, const char *s, std::size_t n)
{
    if (static_cast<std::size_t>(o.end - o.next) < n)
        out_grow(o, n);
    char *d = o.next;
    o.next = d + n;
    // Most pieces are short: copy them inline, in two overlapping pieces.
    if (n <= 16) {
        if (n >= 8) {
            std::memcpy(d, s, 8);
            std::memcpy(d + n - 8, s + n - 8, 8);
        } else if (n >= 4) {
            std::memcpy(d, s, 4);
            std::memcpy(d + n - 4, s + n - 4, 4);
        } else if (n != 0) {
            // 1 to 3 bytes: first, middle and last cover them.
            d[0] = s[0];
            d[n / 2] = s[n / 2];
            d[n - 1] = s[n - 1];
        }
    } else {
        copy_over16(d, s, n);
    }
}

// Every source of out_padded can be read for PAD bytes from its start
// whatever its length: the reader's arena, the database's strings and the
// source line buffer are laid out so. The buffer has as much slack past
// its end, so a short piece is one copy of PAD bytes, whatever its length.
constexpr std::size_t PAD = 16;

// Several pieces in a row: out_reserve makes room for n bytes (and PAD past
// them) and gives where they go, put_padded copies a piece there and gives
// the place after it, out_commit takes the place after the last piece. The
// position stays in a register over the pieces.
inline char *out_reserve(OutBuf &o, std::size_t n)
{
    // Not "<": a piece of nothing still needs the buffer to exist.
    if (static_cast<std::size_t>(o.end - o.next) <= n)
        out_grow(o, n);
    return o.next;
}

inline char *put_padded(char *d, const char *s, std::size_t n)
{
    if (n <= PAD)
        std::memcpy(d, s, PAD);
    else
        copy_over16(d, s, n);
    return d + n;
}

inline void out_commit(OutBuf &o, char *d)
{
    o.next = d;
}

inline void out_padded(OutBuf &o, const char *s, std::size_t n)
{
    out_commit(o, put_padded(out_reserve(o, n), s, n));
}

inline void out_char(OutBuf &o, char c)
{
    if (o.next == o.end)
        out_grow(o, 1);
    *o.next++ = c;
}

inline void out_str(OutBuf &o, const char *s)
{
    out_text(o, s, std::strlen(s));
}

} // namespace qvtrans

#endif
