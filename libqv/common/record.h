// The error record of a .qve file: one line that begins with "@" and whose
// fields are separated by the byte 0x01. The post-scanner, the policies and
// the translator write records and the message database reads them; the
// fields, the limits and the rules for a field's bytes are here alone.
#ifndef QV_COMMON_RECORD_H
#define QV_COMMON_RECORD_H

#include <cstddef>
#include <cstring>

// The fields of a record by position. Reasons repeat the three fields from
// REC_REASON_SECTION on, up to REC_MAX_REASONS times; a LineCounts line
// holds its numbers in REC_MSGID's place.
enum RecordField {
    REC_FILE = 0,
    REC_TYPE,
    REC_MSGID,
    REC_LINE,
    REC_SOURCE,
    REC_STDREF,
    REC_CLASS,
    REC_MESSAGE,
    REC_REASON_SECTION,
    REC_REASON_CLASS,
    REC_REASON_TEXT,
    REC_COUNTS = REC_MSGID,
};

enum { REC_MAX_REASONS = 4, REC_REASON_FIELDS = 3 };

// The position of part (REC_REASON_SECTION, _CLASS or _TEXT) of reason i,
// counted as the separators before it on the line.
constexpr int recordReasonField(int i, RecordField part)
{
    return part + REC_REASON_FIELDS * i;
}

constexpr char REC_START = '@';
constexpr char REC_SEP = '\001';
// A byte 0x01 in a field's text would split the field, and the reader would
// take the record apart wrongly or abandon the whole file: it is written so.
constexpr char REC_SEP_STANDIN = '?';
// A line break of the source text.
constexpr char REC_LINE_BREAK = '\002';
// The reader takes a line in pieces of at most this many bytes: a record
// that is to be read whole fits in one, its newline counted.
constexpr size_t REC_LINE_MAX = 2047;

constexpr char REC_LINECOUNTS[] = "LineCounts";

// Turns every separator byte of the n bytes at s into its stand-in.
inline void recordClean(char *s, size_t n)
{
    for (char *p = s; (p = static_cast<char *>(std::memchr(p, REC_SEP, (size_t)(s + n - p)))) != nullptr; p++)
        *p = REC_SEP_STANDIN;
}

// Writes one record into a buffer that the caller makes large enough: at
// most recordBound(the bytes of every text written) bytes. Fields are named
// in increasing order; those skipped are written empty.
struct RecordWriter {
    char *out;  // where the next byte goes
    int field;  // the field being written
};

// The room a record of text bytes in all needs, with every separator the
// fields and reasons of the format can take and its newline.
constexpr size_t recordBound(size_t text)
{
    return text + 2 + recordReasonField(REC_MAX_REASONS, REC_REASON_SECTION) + 24;
}

// Starts a record at out: its "@", then field REC_FILE.
inline void recordBegin(RecordWriter *w, char *out)
{
    *out = REC_START;
    w->out = out + 1;
    w->field = REC_FILE;
}

// Moves on to field f (not before the field being written) and appends the
// n bytes at text to it, each separator byte as its stand-in.
inline void recordField(RecordWriter *w, int f, const char *text, size_t n)
{
    for (; w->field < f; w->field++)
        *w->out++ = REC_SEP;
    if (n == 0)
        return;
    std::memcpy(w->out, text, n);
    recordClean(w->out, n);
    w->out += n;
}

inline void recordField(RecordWriter *w, int f, const char *text)
{
    recordField(w, f, text, std::strlen(text));
}

// Appends n bytes to field f that the caller knows to hold no separator.
inline void recordFieldRaw(RecordWriter *w, int f, const char *text, size_t n)
{
    for (; w->field < f; w->field++)
        *w->out++ = REC_SEP;
    std::memcpy(w->out, text, n);
    w->out += n;
}

// Field f as the decimal number n.
void recordNumber(RecordWriter *w, int f, unsigned long n);

// Ends the record with its newline; gives the place after it.
inline char *recordEnd(RecordWriter *w)
{
    *w->out++ = '\n';
    return w->out;
}

// A LineCounts record for file: code lines, comment-only lines, lines with
// both and blank lines. Writes at most recordBound(strlen(file) + 50) bytes
// at out and gives the place after them.
char *recordLineCounts(char *out, const char *file, const int counts[4]);

#endif
