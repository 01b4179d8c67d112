// The translator's output buffer: records are gathered here and passed on
// in large pieces.
#ifndef QVTRANS_OUTBUF_H
#define QVTRANS_OUTBUF_H

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace qvtrans {

// The output stream. Everything written to it goes through a buffer and is
// passed on in large pieces by out_flush, which fault and the end of main call.
extern FILE *tot_out;
extern bool out_failed; // a write to tot_out failed
extern char *out_next, *out_end; // the free part of the buffer
void out_grow(std::size_t n);
void out_flush();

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

inline void out_text(const char *s, std::size_t n)
{
    if (static_cast<std::size_t>(out_end - out_next) < n)
        out_grow(n);
    char *d = out_next;
    out_next = d + n;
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
// out_end, so a short piece is one copy of PAD bytes, whatever its length.
constexpr std::size_t PAD = 16;

// Several pieces in a row: out_reserve makes room for n bytes (and PAD past
// them) and gives where they go, put_padded copies a piece there and gives
// the place after it, out_commit takes the place after the last piece. The
// position stays in a register over the pieces.
inline char *out_reserve(std::size_t n)
{
    // Not "<": a piece of nothing still needs the buffer to exist.
    if (static_cast<std::size_t>(out_end - out_next) <= n)
        out_grow(n);
    return out_next;
}

inline char *put_padded(char *d, const char *s, std::size_t n)
{
    if (n <= PAD)
        std::memcpy(d, s, PAD);
    else
        copy_over16(d, s, n);
    return d + n;
}

inline void out_commit(char *d)
{
    out_next = d;
}

inline void out_padded(const char *s, std::size_t n)
{
    out_commit(put_padded(out_reserve(n), s, n));
}

inline void out_char(char c)
{
    if (out_next == out_end)
        out_grow(1);
    *out_next++ = c;
}

inline void out_str(const char *s)
{
    out_text(s, std::strlen(s));
}

} // namespace qvtrans

#endif
