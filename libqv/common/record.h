// The error record of a .qve file: one line that begins with "@" and whose
// fields are separated by the byte 0x01. The post-scanner, the policies and
// the translator write records and the message database reads them; the
// fields, the limits and the rules for a field's bytes are here alone.
#ifndef QV_COMMON_RECORD_H
#define QV_COMMON_RECORD_H

#include <cstddef>
#include <cstring>
#include <string_view>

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

// Writes n in decimal at out, padded on the left with pad to at least width
// characters (at most 20 digits and the padding); gives the length written.
size_t recordDecimal(char *out, unsigned long n, size_t width = 0, char pad = '0');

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

// The reader: a record's fields by name, in the order of the line.
//
// An empty field names nothing: it moves the walk on by one field. So a
// field's name is the position it reaches counting empty fields too, and a
// record may leave out any field. The reasons' three fields repeat up to
// REC_MAX_REASONS times; a type of REC_LINECOUNTS makes the line a
// LineCounts line, whose numbers are its next field. A record whose fields
// run past those positions is malformed.
//
// The walk asks its visitor, for each field:
//   template <int name> RecordStep field(int reason, char *begin, char *end)
//     name a RecordField (reason: the reason's number for its three
//     fields), known when the visitor is compiled, so that a field costs
//     one branch; the text may be changed in place;
//   void counts(std::string_view numbers)  the LineCounts line's numbers;
// and its scanner for the separators:
//   char *next()  the next separator of the line, or its end when none is
//                 left (the scanner knows the line and its end).
enum RecordStep {
    REC_STEP_ON = 0,    // the next field
    REC_STEP_END,       // the record ends here, and is not kept
    REC_STEP_MALFORMED, // the field's text has no place in a record
};

enum RecordRead {
    RECORD_WHOLE,     // read to its end, or to its last reason: kept
    RECORD_ENDED,     // ended by the visitor, or a LineCounts line
    RECORD_MALFORMED, // fields past the format's positions, or a bad text
};

// The walk over the line from line (after its "@") to end. Made part of its
// caller, so that the scanner's state stays in registers: the walk runs
// for every record of a load.
template <typename Scan, typename Visitor>
[[gnu::always_inline]] inline RecordRead recordWalk(char *line, char *end, Scan &scan, Visitor &visit)
{
    // Past the last reason: all of them read, the position between, the
    // LineCounts numbers, and beyond any place of the format. Empty fields
    // count on to them.
    enum { COMPLETE = REC_REASON_TEXT + 1, COUNTS = COMPLETE + 2, BAD = COMPLETE + 3 };
    char *f = line;
    bool more = true;
    bool lineCountLine = false;
    int p = REC_FILE;
    int reason = 0;
    for (;;) {
        if (p == COMPLETE)
            return RECORD_WHOLE;
        if (p == BAD)
            return RECORD_MALFORMED;
        char *fs, *fe;
        for (;;) {
            if (!more)
                return RECORD_WHOLE;
            char *sep = scan.next();
            fs = f;
            fe = sep;
            if (sep != end)
                f = sep + 1;
            else
                more = false;
            if (fe > fs)
                break;
            p++;
        }
        if (p > BAD)
            return RECORD_MALFORMED;
        // A visitor's answer is checked where it is made: a field whose
        // visitor always goes on costs no test.
        switch (p) {
        case REC_FILE:
            if (RecordStep step = visit.template field<REC_FILE>(0, fs, fe))
                return step == REC_STEP_END ? RECORD_ENDED : RECORD_MALFORMED;
            p = REC_TYPE;
            break;
        case REC_TYPE:
            if (std::string_view(fs, (size_t)(fe - fs)) == REC_LINECOUNTS) {
                lineCountLine = true;
                p = COUNTS;
                continue;
            }
            if (RecordStep step = visit.template field<REC_TYPE>(0, fs, fe))
                return step == REC_STEP_END ? RECORD_ENDED : RECORD_MALFORMED;
            p = REC_MSGID;
            break;
        case REC_MSGID:
            if (RecordStep step = visit.template field<REC_MSGID>(0, fs, fe))
                return step == REC_STEP_END ? RECORD_ENDED : RECORD_MALFORMED;
            p = REC_LINE;
            break;
        case REC_LINE:
            if (RecordStep step = visit.template field<REC_LINE>(0, fs, fe))
                return step == REC_STEP_END ? RECORD_ENDED : RECORD_MALFORMED;
            p = REC_SOURCE;
            break;
        case REC_SOURCE:
            if (RecordStep step = visit.template field<REC_SOURCE>(0, fs, fe))
                return step == REC_STEP_END ? RECORD_ENDED : RECORD_MALFORMED;
            p = REC_STDREF;
            break;
        case REC_STDREF:
            if (RecordStep step = visit.template field<REC_STDREF>(0, fs, fe))
                return step == REC_STEP_END ? RECORD_ENDED : RECORD_MALFORMED;
            p = REC_CLASS;
            break;
        case REC_CLASS:
            if (RecordStep step = visit.template field<REC_CLASS>(0, fs, fe))
                return step == REC_STEP_END ? RECORD_ENDED : RECORD_MALFORMED;
            p = REC_MESSAGE;
            break;
        case REC_MESSAGE:
            if (RecordStep step = visit.template field<REC_MESSAGE>(0, fs, fe))
                return step == REC_STEP_END ? RECORD_ENDED : RECORD_MALFORMED;
            p = REC_REASON_SECTION;
            break;
        case REC_REASON_SECTION:
            if (RecordStep step = visit.template field<REC_REASON_SECTION>(reason, fs, fe))
                return step == REC_STEP_END ? RECORD_ENDED : RECORD_MALFORMED;
            p = REC_REASON_CLASS;
            break;
        case REC_REASON_CLASS:
            if (RecordStep step = visit.template field<REC_REASON_CLASS>(reason, fs, fe))
                return step == REC_STEP_END ? RECORD_ENDED : RECORD_MALFORMED;
            p = REC_REASON_TEXT;
            break;
        case REC_REASON_TEXT:
            if (RecordStep step = visit.template field<REC_REASON_TEXT>(reason, fs, fe))
                return step == REC_STEP_END ? RECORD_ENDED : RECORD_MALFORMED;
            reason++;
            p = reason == REC_MAX_REASONS ? (int)COMPLETE : (int)REC_REASON_SECTION;
            break;
        case COMPLETE:
            return RECORD_WHOLE;
        case COUNTS:
            // Only the LineCounts line has numbers here; a diagnostic whose
            // stray fields reach this position is malformed.
            if (!lineCountLine)
                return RECORD_MALFORMED;
            visit.counts(std::string_view(fs, (size_t)(fe - fs)));
            return RECORD_ENDED;
        default: // the position between, and BAD reached through empty fields
            return RECORD_MALFORMED;
        }
    }
}

// The numbers of a LineCounts line as its reader takes them: up to four
// decimal numbers after blanks, each kept within unsigned; reading stops at
// the first text that is no number, leaving the rest of counts as it was.
void recordReadCounts(std::string_view numbers, unsigned counts[4]);

#endif
