#include "input.h"

#include "basics.h"

#include <cerrno>
#include <climits>
#include <new>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace qvtrans {

// Room for count values of T, left for the caller to fill, all of them.
template <class T> static T *scratch_new(Input &in, std::size_t count)
{
    return static_cast<T *>(in.scratch.take(count * sizeof(T)));
}

void input_reset(Input &in)
{
    in.pos = in.end = 0;
    in.record_number = 0;
}

static bool refill(Input &in)
{
    in.pos = 0;
    if (in.file == nullptr) {
        // Text in memory: copied in blocks as a file is read, so that the
        // reading is the same.
        in.end = in.text_left < IN_BLOCK ? in.text_left : IN_BLOCK;
        if (in.end != 0)
            std::memcpy(in.buf, in.text, in.end);
        in.text += in.end;
        in.text_left -= in.end;
        return in.end != 0;
    }
    in.end = fread_unlocked(in.buf, 1, IN_BLOCK, in.file);
    // What came before a failed read is taken first; the error flag stays.
    if (in.end == 0 && ferror_unlocked(in.file))
        faultf("Cannot read input file %s: %s", in.name, std::strerror(errno));
    return in.end != 0;
}

static inline int next_char(Input &in)
{
    if (in.pos == in.end && !refill(in))
        return EOF;
    return static_cast<unsigned char>(in.buf[in.pos++]);
}

static inline void put_back(Input &in, int c)
{
    if (c != EOF)
        in.pos--;
}

// Whitespace as formatted input knows it: space, \t, \n, \v, \f, \r.
static inline bool is_space(int c)
{
    constexpr unsigned long long mask = 1ULL << ' ' | 1ULL << '\t' | 1ULL << '\n' |
                                        1ULL << '\v' | 1ULL << '\f' | 1ULL << '\r';
    return static_cast<unsigned>(c) <= ' ' && (mask >> c & 1);
}

static int skip_space_slow(Input &in)
{
    for (;;) {
        std::size_t pos = in.pos, end = in.end;
        while (pos < end) {
            int c = static_cast<unsigned char>(in.buf[pos++]);
            if (!is_space(c)) {
                in.pos = pos;
                return c;
            }
        }
        in.pos = pos;
        if (!refill(in))
            return EOF;
    }
}

namespace {
// The read position, copied for a run of reads that the compiler can then
// keep in registers; put back before anything that reads on its own.
struct reader {
    Input &in;
    const char *buf;
    std::size_t pos, end;
    explicit reader(Input &i) : in(i), buf(i.buf), pos(i.pos), end(i.end) {}
    void store() const { in.pos = pos; }
    void load()
    {
        pos = in.pos;
        end = in.end;
    }
};
} // namespace

// Values are mostly apart by one blank: that case needs no loop. Every
// byte above the blank is not whitespace.
static inline int skip_space(reader &r)
{
    if (r.end - r.pos >= 2) {
        unsigned char c = static_cast<unsigned char>(r.buf[r.pos]);
        if (c > ' ') {
            r.pos++;
            return c;
        }
        unsigned char d = static_cast<unsigned char>(r.buf[r.pos + 1]);
        if (c == ' ' && d > ' ') {
            r.pos += 2;
            return d;
        }
    }
    r.store();
    int c = skip_space_slow(r.in);
    r.load();
    return c;
}

static inline int skip_space(Input &in)
{
    reader r(in);
    int c = skip_space(r);
    r.store();
    return c;
}

[[noreturn]] static void stream_fault(const Input &in, const char *expected, int found)
{
    if (found == EOF)
        faultf("Raw error stream ends inside record %lu where %s was expected", in.record_number,
               expected);
    faultf("Raw error stream, record %lu: %s was expected, found '%c'", in.record_number, expected,
           found);
}

// The rest of an unsigned number whose digits so far make value, over refills.
__attribute__((noinline)) static unsigned read_unsigned_slow(Input &in, unsigned long value)
{
    for (;;) {
        std::size_t pos = in.pos, end = in.end;
        for (; pos < end; pos++) {
            unsigned d = static_cast<unsigned char>(in.buf[pos]) - '0';
            if (d > 9) {
                in.pos = pos;
                return static_cast<unsigned>(value);
            }
            value = value * 10 + d;
            if (value > UINT_MAX)
                stream_fault(in, "an unsigned number in range", in.buf[pos]);
        }
        in.pos = pos;
        if (!refill(in))
            return static_cast<unsigned>(value);
    }
}

// Inline for the record reader, which reads several numbers per record.
static inline unsigned read_unsigned(reader &r)
{
    int c = skip_space(r);
    if (c < '0' || c > '9')
        stream_fault(r.in, "an unsigned number", c);
    unsigned value = static_cast<unsigned>(c - '0');
    // Nine digits cannot overflow: those wholly in the buffer need no checks.
    std::size_t pos = r.pos, stop = r.end - pos > 8 ? pos + 8 : r.end;
    for (; pos < stop; pos++) {
        unsigned d = static_cast<unsigned char>(r.buf[pos]) - '0';
        if (d > 9) {
            r.pos = pos;
            return value;
        }
        value = value * 10 + d;
    }
    r.pos = pos;
    r.store();
    value = read_unsigned_slow(r.in, value);
    r.load();
    return value;
}

static inline unsigned read_unsigned(Input &in)
{
    reader r(in);
    unsigned value = read_unsigned(r);
    r.store();
    return value;
}

unsigned in_unsigned(Input &in)
{
    return read_unsigned(in);
}

static inline bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

static int digit_value(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 99;
}

// A signed number in the syntax of C's integer constants, after its first
// character c, over refills.
__attribute__((noinline)) static int in_int_slow(Input &in, int c)
{
    bool negative = false;
    if (c == '-' || c == '+') {
        negative = c == '-';
        c = next_char(in);
    }
    if (c < '0' || c > '9')
        stream_fault(in, "a number", c);
    int base = 10;
    if (c == '0') {
        c = next_char(in);
        if (c == 'x' || c == 'X') {
            base = 16;
            c = next_char(in);
            if (digit_value(c) >= 16)
                stream_fault(in, "a hexadecimal digit", c);
        } else {
            base = 8;
        }
    }
    unsigned long limit = negative ? static_cast<unsigned long>(INT_MAX) + 1 : INT_MAX;
    unsigned long value = 0;
    for (; digit_value(c) < base; c = next_char(in)) {
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit_value(c));
        if (value > limit)
            stream_fault(in, "a number in range", c);
    }
    if (base == 8 && (c == '8' || c == '9'))
        stream_fault(in, "an octal digit", c);
    put_back(in, c);
    return negative ? static_cast<int>(-static_cast<long>(value)) : static_cast<int>(value);
}

// A signed number in the syntax of C's integer constants: 0x hexadecimal, a
// leading 0 octal, otherwise decimal.
static inline int read_int(reader &r)
{
    int c = skip_space(r);
    // The usual case: 0, or a decimal number of at most 9 digits with or
    // without a minus, wholly in the buffer.
    std::size_t pos = r.pos;
    int first = c;
    if (first == '-' && pos < r.end)
        first = static_cast<unsigned char>(r.buf[pos++]);
    if (first == '0') {
        if (pos < r.end && !is_digit(r.buf[pos]) && r.buf[pos] != 'x' && r.buf[pos] != 'X') {
            r.pos = pos;
            return 0;
        }
    } else if (first >= '1' && first <= '9') {
        int value = first - '0';
        for (int digits = 1; digits < 9 && pos < r.end && is_digit(r.buf[pos]); digits++)
            value = value * 10 + (r.buf[pos++] - '0');
        if (pos < r.end && !is_digit(r.buf[pos])) {
            r.pos = pos;
            return c == '-' ? -value : value;
        }
    }
    r.store();
    int value = in_int_slow(r.in, c);
    r.load();
    return value;
}

int in_int(Input &in)
{
    reader r(in);
    int value = read_int(r);
    r.store();
    return value;
}

// The first "@" or NUL byte from p on, before end; null when there is none.
// Strings are short: a word at a time beats a call, and the buffer's slack
// makes reading a word past end harmless.
static inline const char *find_at_or_nul(const char *p, const char *end)
{
    constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
    constexpr std::uint64_t ats = ones * '@';
    for (; p < end; p += 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        std::uint64_t x = w ^ ats; // a byte "@" becomes 0
        std::uint64_t zeros = ((x - ones) & ~x) | ((w - ones) & ~w);
        zeros &= highs;
        if (zeros != 0) {
            // The lowest flagged byte is exact; bytes after it may be flagged wrongly.
            int first = std::endian::native == std::endian::little ? std::countr_zero(zeros)
                                                                   : std::countl_zero(zeros);
            const char *at = p + first / 8;
            return at < end ? at : nullptr;
        }
    }
    return nullptr;
}

// A string read and its length: the record writer needs the length and
// should not have to count it again.
namespace {
struct text_value {
    char *s; // null when absent
    std::size_t length;
};
} // namespace

// A string that runs past the buffer's end or holds a NUL byte: gathered over
// refills. Its length is that of the C string, as the record writer shows it.
__attribute__((noinline)) static text_value read_long_string(Input &in)
{
    const char *at = static_cast<const char *>(std::memchr(in.buf + in.pos, '@', in.end - in.pos));
    if (at != nullptr) {
        in.string_buffer.assign(in.buf + in.pos, static_cast<std::size_t>(at - (in.buf + in.pos)));
        in.pos = static_cast<std::size_t>(at - in.buf) + 1;
    } else {
        in.string_buffer.assign(in.buf + in.pos, in.end - in.pos);
        in.pos = in.end;
        for (;;) {
            if (!refill(in))
                stream_fault(in, "the \"@\" that ends a string", EOF);
            at = static_cast<const char *>(std::memchr(in.buf, '@', in.end));
            if (at != nullptr)
                break;
            in.string_buffer.append(in.buf, in.end);
            in.pos = in.end;
        }
        std::size_t n = static_cast<std::size_t>(at - in.buf);
        in.string_buffer.append(in.buf, n);
        in.pos = n + 1;
    }
    char *s = static_cast<char *>(in.scratch.take(in.string_buffer.size() + 1));
    std::memcpy(s, in.string_buffer.data(), in.string_buffer.size());
    s[in.string_buffer.size()] = '\0';
    return {s, std::strlen(s)};
}

// Absent when the string is a lone "@"; otherwise everything up to the next "@".
static inline text_value read_string(reader &r)
{
    int c = skip_space(r);
    if (c == '@')
        return {nullptr, 0};
    if (c != EOF)
        r.pos--;
    const char *start = r.buf + r.pos;
    const char *at = find_at_or_nul(start, r.buf + r.end);
    if (at == nullptr || *at != '@') {
        r.store();
        text_value t = read_long_string(r.in);
        r.load();
        return t;
    }
    std::size_t n = static_cast<std::size_t>(at - start);
    r.pos += n + 1;
    // The arena rounds the room up to 16 bytes and the buffer has slack, so
    // short strings go over in whole 16-byte pieces.
    char *s = static_cast<char *>(r.in.scratch.take(n + 1));
    if (n <= 64)
        for (std::size_t i = 0; i < n; i += 16)
            std::memcpy(s + i, start + i, 16);
    else
        std::memcpy(s, start, n);
    s[n] = '\0';
    return {s, n};
}

static inline text_value read_string(Input &in)
{
    reader r(in);
    text_value t = read_string(r);
    r.store();
    return t;
}

char *in_string(Input &in)
{
    return read_string(in).s;
}

sig *RIG_find_signature(const db &d, unsigned entry_number)
{
    entry *e = find_ENTRY(d, entry_number);
    sig *s = find_signature(e);
    if (s == nullptr)
        faultf("error in database: entry %s has no signature", e->name);
    return s;
}

unsigned RIG_param_type(list_of<param> *params, unsigned number)
{
    return find_param_type(params, number);
}

static param_value make_value(unsigned code)
{
    param_value v;
    std::memset(static_cast<void *>(&v), 0, sizeof v);
    v.code = code;
    return v;
}

static inline param_value read_param(reader &r, unsigned code);

message RIG_in_message(Input &in)
{
    if (++in.nesting > MAX_NESTING)
        faultf("Raw error stream, record %lu: messages nested deeper than %u levels", in.record_number,
               MAX_NESTING);
    reader r(in);
    message m;
    m.entry_number = read_unsigned(r);
    m.params = nullptr;
    sig *s = RIG_find_signature(*in.model, m.entry_number);
    if (s->count != 0) {
        if (s->codes == nullptr)
            fault("find_param_type"); // the list cannot hold every number below count
        m.params = scratch_new<param_value>(in, s->count);
        for (unsigned i = 0; i < s->count; i++) {
            unsigned code = s->codes[i];
            if (code == NO_PARAM)
                fault("find_param_type");
            if (code == 0)
                fault("type not recognised");
            // Built in place: a copy through a temporary costs more than the read.
            new (&m.params[i]) param_value(read_param(r, code));
        }
    }
    r.store();
    in.nesting--;
    return m;
}

message *in_message(Input &in)
{
    message m = RIG_in_message(in);
    message *p = scratch_new<message>(in, 1);
    *p = m;
    return p;
}

// Messages up to a lone "@"; any number of them.
vec_message in_vec_message(Input &in)
{
    std::size_t start = in.vector_stack.size();
    for (;;) {
        int c = skip_space(in);
        if (c == '@')
            break;
        if (c == EOF)
            stream_fault(in, "a message or the \"@\" that ends a message vector", c);
        put_back(in, c);
        message m = RIG_in_message(in);
        in.vector_stack.push_back(m);
    }
    vec_message v;
    v.count = static_cast<unsigned>(in.vector_stack.size() - start);
    v.items = nullptr;
    if (v.count != 0) {
        v.items = scratch_new<message>(in, v.count);
        std::memcpy(static_cast<void *>(v.items), &in.vector_stack[start], v.count * sizeof(message));
    }
    in.vector_stack.resize(start);
    return v;
}

// The shapes the builders share: a text, a message or a message vector.
static param_value text_param(unsigned code, text_value t)
{
    param_value v = make_value(code);
    v.s = t.s;
    v.length = t.length;
    return v;
}

static param_value message_param(unsigned code, message *m)
{
    param_value v = make_value(code);
    v.m = m;
    return v;
}

static param_value vector_param(unsigned code, vec_message vm)
{
    param_value v = make_value(code);
    v.v = vm;
    return v;
}

// A nested message or vector is read with the position in the stream's
// own variables, not in the register copy.
static message *read_message(reader &r)
{
    r.store();
    message *m = in_message(r.in);
    r.load();
    return m;
}

static vec_message read_vec_message(reader &r)
{
    r.store();
    vec_message vm = in_vec_message(r.in);
    r.load();
    return vm;
}

// A builder and a reader for each parameter type code.
static param_value RIG_make_upb(unsigned u)
{
    param_value v = make_value(T_upb);
    v.u = u;
    return v;
}
static param_value RIG_in_upb(reader &r) { return RIG_make_upb(read_unsigned(r)); }

static param_value RIG_make_hash(text_value t) { return text_param(T_hash, t); }
static param_value RIG_in_hash(reader &r) { return RIG_make_hash(read_string(r)); }

static param_value RIG_make_type(vec_message vm) { return vector_param(T_type, vm); }
static param_value RIG_in_type(reader &r) { return RIG_make_type(read_vec_message(r)); }

static param_value RIG_make_c_ptr(text_value t) { return text_param(T_c_ptr, t); }
static param_value RIG_in_c_ptr(reader &r) { return RIG_make_c_ptr(read_string(r)); }

static param_value RIG_make_typequal(message *m) { return message_param(T_typequal, m); }
static param_value RIG_in_typequal(reader &r) { return RIG_make_typequal(read_message(r)); }

static param_value RIG_make_exp(message *m) { return message_param(T_exp, m); }
static param_value RIG_in_exp(reader &r) { return RIG_make_exp(read_message(r)); }

static param_value RIG_make_MESSAGE(message *m) { return message_param(T_MESSAGE, m); }
static param_value RIG_in_MESSAGE(reader &r) { return RIG_make_MESSAGE(read_message(r)); }

static param_value RIG_make_STRING(text_value t) { return text_param(T_STRING, t); }
static param_value RIG_in_STRING(reader &r) { return RIG_make_STRING(read_string(r)); }

static param_value RIG_make_nat(vec_message vm) { return vector_param(T_nat, vm); }
static param_value RIG_in_nat(reader &r) { return RIG_make_nat(read_vec_message(r)); }

static param_value RIG_make_token(text_value t) { return text_param(T_token, t); }
static param_value RIG_in_token(reader &r) { return RIG_make_token(read_string(r)); }

static param_value RIG_make_f_pars(vec_message vm) { return vector_param(T_f_pars, vm); }
static param_value RIG_in_f_pars(reader &r) { return RIG_make_f_pars(read_vec_message(r)); }

static param_value RIG_make_ti_app(text_value t, vec_message vm)
{
    param_value v = make_value(T_ti_app);
    v.s = t.s;
    v.length = t.length;
    v.v = vm;
    return v;
}
static param_value RIG_in_ti_app(reader &r)
{
    text_value t = read_string(r);
    return RIG_make_ti_app(t, read_vec_message(r));
}

static param_value RIG_make_range(vec_message vm) { return vector_param(T_range, vm); }
static param_value RIG_in_range(reader &r) { return RIG_make_range(read_vec_message(r)); }

static param_value RIG_make_op(text_value t) { return text_param(T_op, t); }
static param_value RIG_in_op(reader &r) { return RIG_make_op(read_string(r)); }

static param_value RIG_make_unsigned_int(unsigned u)
{
    param_value v = make_value(T_unsigned_int);
    v.u = u;
    return v;
}
static param_value RIG_in_unsigned_int(reader &r) { return RIG_make_unsigned_int(read_unsigned(r)); }

static param_value RIG_make_stat_nm(message *m) { return message_param(T_stat_nm, m); }
static param_value RIG_in_stat_nm(reader &r) { return RIG_make_stat_nm(read_message(r)); }

static param_value RIG_make_integer(int i)
{
    param_value v = make_value(T_integer);
    v.i = i;
    return v;
}
static param_value RIG_in_integer(reader &r) { return RIG_make_integer(read_int(r)); }

static param_value RIG_make_storage(message *m) { return message_param(T_storage, m); }
static param_value RIG_in_storage(reader &r) { return RIG_make_storage(read_message(r)); }

static param_value RIG_make_sue_type(message *m) { return message_param(T_sue_type, m); }
static param_value RIG_in_sue_type(reader &r) { return RIG_make_sue_type(read_message(r)); }

static param_value RIG_make_pp_d(text_value t) { return text_param(T_pp_d, t); }
static param_value RIG_in_pp_d(reader &r) { return RIG_make_pp_d(read_string(r)); }

static param_value RIG_make_file_p(text_value t) { return text_param(T_file_p, t); }
static param_value RIG_in_file_p(reader &r) { return RIG_make_file_p(read_string(r)); }

static param_value RIG_make_character(text_value t) { return text_param(T_character, t); }
static param_value RIG_in_character(reader &r) { return RIG_make_character(read_string(r)); }

static param_value RIG_make_s_type(vec_message vm) { return vector_param(T_s_type, vm); }
static param_value RIG_in_s_type(reader &r) { return RIG_make_s_type(read_vec_message(r)); }

static param_value RIG_make_IMESSAGE(unsigned flag, message *m)
{
    param_value v = make_value(T_IMESSAGE);
    v.u = flag;
    v.m = m;
    return v;
}
static param_value RIG_in_IMESSAGE(reader &r)
{
    unsigned flag = read_unsigned(r);
    return RIG_make_IMESSAGE(flag, read_message(r));
}

static param_value RIG_make_tk_pars(vec_message vm) { return vector_param(T_tk_pars, vm); }
static param_value RIG_in_tk_pars(reader &r) { return RIG_make_tk_pars(read_vec_message(r)); }

static param_value RIG_make_sort(text_value t) { return text_param(T_sort, t); }
static param_value RIG_in_sort(reader &r) { return RIG_make_sort(read_string(r)); }

static param_value RIG_make_file_p_set(text_value t) { return text_param(T_file_p_set, t); }
static param_value RIG_in_file_p_set(reader &r) { return RIG_make_file_p_set(read_string(r)); }

// Inline in the message reader, with the read position kept over the values.
static inline param_value read_param(reader &r, unsigned code)
{
    switch (code) {
    case T_upb: return RIG_in_upb(r);
    case T_hash: return RIG_in_hash(r);
    case T_type: return RIG_in_type(r);
    case T_c_ptr: return RIG_in_c_ptr(r);
    case T_typequal: return RIG_in_typequal(r);
    case T_exp: return RIG_in_exp(r);
    case T_MESSAGE: return RIG_in_MESSAGE(r);
    case T_STRING: return RIG_in_STRING(r);
    case T_nat: return RIG_in_nat(r);
    case T_token: return RIG_in_token(r);
    case T_f_pars: return RIG_in_f_pars(r);
    case T_ti_app: return RIG_in_ti_app(r);
    case T_range: return RIG_in_range(r);
    case T_op: return RIG_in_op(r);
    case T_unsigned_int: return RIG_in_unsigned_int(r);
    case T_stat_nm: return RIG_in_stat_nm(r);
    case T_integer: return RIG_in_integer(r);
    case T_storage: return RIG_in_storage(r);
    case T_sue_type: return RIG_in_sue_type(r);
    case T_pp_d: return RIG_in_pp_d(r);
    case T_file_p: return RIG_in_file_p(r);
    case T_character: return RIG_in_character(r);
    case T_s_type: return RIG_in_s_type(r);
    case T_IMESSAGE: return RIG_in_IMESSAGE(r);
    case T_tk_pars: return RIG_in_tk_pars(r);
    case T_sort: return RIG_in_sort(r);
    case T_file_p_set: return RIG_in_file_p_set(r);
    default: return make_value(code);
    }
}
param_value RIG_in_param(Input &in, unsigned code)
{
    reader r(in);
    param_value v = read_param(r, code);
    r.store();
    return v;
}

static inline void read_location(reader &r, location *l)
{
    text_value file_name = read_string(r);
    l->file_name = file_name.s;
    l->file_name_length = file_name.length;
    l->line = read_unsigned(r);
    text_value display_file = read_string(r);
    l->display_file = display_file.s;
    l->display_file_length = display_file.length;
    l->line_offset = read_int(r);
    l->column = read_unsigned(r);
}

void RIG_in_location(Input &in, location *l)
{
    reader r(in);
    read_location(r, l);
    r.store();
}

void RIG_in_error(Input &in, error *e)
{
    reader r(in);
    e->severity = read_unsigned(r);
    read_location(r, &e->loc);
    r.store();
    e->msg = RIG_in_message(in);
}

int input_next_error(Input &in, OutBuf &out, error *e)
{
    in.scratch.reset();
    for (;;) {
        int c = skip_space(in);
        if (c == EOF)
            return 0;
        if (c == '@') {
            in.record_number++;
            in.nesting = 0;
            in.vector_stack.clear();
            RIG_in_error(in, e);
            return 1;
        }
        // A text line, copied without its leading whitespace in pieces of at
        // most TEXT_PIECE characters.
        char piece[TEXT_PIECE + 1];
        unsigned n = 0;
        while (c != EOF && c != '\n') {
            piece[n++] = static_cast<char>(c);
            if (n == TEXT_PIECE)
                break;
            c = next_char(in);
        }
        piece[n++] = '\n';
        out_text(out, piece, n);
    }
}

} // namespace qvtrans
