/*
 * Formats decimal numbers and LineCounts records into a caller's buffer, and reads such a record's
 * counts back. Writing goes through a RecordWriter whose position moves past each piece, so pieces
 * land in call order.
 */
#include "common/record.h"

#include <climits>

size_t recordDecimal(char *out, unsigned long n, size_t width, char pad)
{
    char digits[24];
    size_t k = 0;
    // Digits come lowest first, 305 as 5, 0, 3, and are copied out backwards; zero still gives one
    // digit.
    do {
        digits[k++] = (char)('0' + n % 10);
        n /= 10;
    } while (n != 0);
    size_t len = 0;
    for (; len + k < width; ++len)
        out[len] = pad;
    while (k > 0)
        out[len++] = digits[--k];
    return len;
}

void recordNumber(RecordWriter *w, int f, unsigned long n)
{
    for (; w->field < f; w->field++)
        *w->out++ = REC_SEP;
    w->out += recordDecimal(w->out, n);
}

char *recordLineCounts(char *out, const char *file, const int counts[4])
{
    RecordWriter w;
    recordBegin(&w, out);
    recordField(&w, REC_FILE, file);
    recordFieldRaw(&w, REC_TYPE, REC_LINECOUNTS, sizeof REC_LINECOUNTS - 1);
    for (int i = 0; i < 4; i++) {
        // The writer already stands at REC_COUNTS after the first number, so later ones add no
        // separator.
        if (i > 0)
            *w.out++ = ' ';
        int c = counts[i];
        if (c < 0) {
            *w.out++ = '-';
            recordNumber(&w, REC_COUNTS, (unsigned long)-(long)c);
        } else {
            recordNumber(&w, REC_COUNTS, (unsigned long)c);
        }
    }
    return recordEnd(&w);
}

static bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

void recordReadCounts(std::string_view s, unsigned counts[4])
{
    size_t i = 0;
    for (int k = 0; k < 4; k++) {
        while (i < s.size() && isBlank(s[i]))
            i++;
        if (i >= s.size() || s[i] < '0' || s[i] > '9')
            return;
        unsigned long long v = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            // Past UINT_MAX, v stops growing and cannot wrap, while the remaining digits are still
            // skipped.
            if (v <= UINT_MAX)
                v = v * 10 + (unsigned)(s[i] - '0');
            i++;
        }
        counts[k] = v > UINT_MAX ? UINT_MAX : (unsigned)v;
    }
}
