#include "output.h"

#include "basics.h"
#include "common/record.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qvtrans {

std::string current_file_name;
FILE *file;
unsigned current_line;
char buff[BUFF_SIZE + 1 + PAD];
unsigned buff_end;
const char *eof_buff = "<end of file>";
unsigned in_format_param;

static const char END_OF_FILE[] = "<end of file>";
static const char NOT_AVAILABLE[] = "<source not available>";
static const char SEPARATOR = REC_SEP;

// True while the open file has not been read from: positioning on a line then
// needs no reopening.
static bool file_fresh;

// "00" to "99": numbers are written two digits at a time.
static const char digit_pairs[] = "00010203040506070809101112131415161718192021222324"
                                  "25262728293031323334353637383940414243444546474849"
                                  "50515253545556575859606162636465666768697071727374"
                                  "75767778798081828384858687888990919293949596979899";

// Writes u at d, which has room for 20 digits and PAD; gives the place after them.
static char *put_unsigned(char *d, unsigned long u)
{
    char digits[24 + PAD];
    char *end = digits + 24, *p = end;
    while (u >= 100) {
        p -= 2;
        std::memcpy(p, digit_pairs + 2 * (u % 100), 2);
        u /= 100;
    }
    if (u >= 10) {
        p -= 2;
        std::memcpy(p, digit_pairs + 2 * u, 2);
    } else {
        *--p = static_cast<char>('0' + u);
    }
    return put_padded(d, p, static_cast<std::size_t>(end - p));
}

static void out_unsigned(unsigned long u)
{
    out_commit(put_unsigned(out_reserve(20), u));
}

static void out_int(int i)
{
    if (i < 0) {
        out_char('-');
        out_unsigned(static_cast<unsigned long>(-static_cast<long>(i)));
    } else {
        out_unsigned(static_cast<unsigned long>(i));
    }
}

void close_file()
{
    if (std::fclose(file) != 0)
        fault("close file");
    file = nullptr;
    current_line = 0;
}

void open_file(const char *name)
{
    std::string wanted = name; // name may be current_file_name itself
    if (!current_file_name.empty())
        close_file();
    eof_buff = END_OF_FILE;
    file = std::fopen(wanted.c_str(), "r");
    if (file == nullptr) {
        eof_buff = NOT_AVAILABLE;
        file = std::fopen("/dev/null", "r");
        if (file == nullptr)
            faultf("Failed to open file: %s", wanted.c_str());
    }
    current_line = 0;
    current_file_name = wanted;
    file_fresh = true;
}

// Reads the next line into buff, keeping its first BUFF_SIZE characters and
// skipping the rest, so that the next read starts on the next line. LF, CR
// and CR LF each end a line, as the front end counts them.
int read_buff()
{
    current_line++;
    file_fresh = false;
    std::size_t n = 0;
    int c = getc_unlocked(file);
    bool got = c != EOF;
    for (; c != EOF && c != '\n'; c = getc_unlocked(file)) {
        if (c == '\r') {
            c = getc_unlocked(file);
            if (c != '\n' && c != EOF)
                ungetc(c, file);
            break;
        }
        if (n < BUFF_SIZE)
            buff[n++] = static_cast<char>(c);
    }
    if (!got) {
        // A file that opens but cannot be read (a directory) has no lines to show.
        if (std::ferror(file))
            eof_buff = NOT_AVAILABLE;
        n = std::strlen(eof_buff);
        if (n > BUFF_SIZE)
            n = BUFF_SIZE;
        std::memcpy(buff, eof_buff, n);
    }
    buff[n] = '\0';
    // A NUL byte of the source would end the record's field: it is shown
    // as a separator is.
    recordClean(buff, n);
    for (char *z = buff; (z = static_cast<char *>(std::memchr(z, '\0', n - static_cast<std::size_t>(z - buff)))) != nullptr; z++)
        *z = REC_SEP_STANDIN;
    buff_end = static_cast<unsigned>(n);
    return got;
}

void find_line(unsigned n)
{
    if (current_line > n)
        current_line = 0;
    if (current_line == 0 && !file_fresh)
        open_file(current_file_name.c_str());
    while (current_line < n)
        if (!read_buff())
            break;
    current_line = n;
}

// Whether the n bytes at a and at b are the same: file names are short, and
// a call costs more than comparing them a word at a time.
static inline bool same_bytes(const char *a, const char *b, std::size_t n)
{
    if (n < 8) {
        for (std::size_t i = 0; i < n; i++)
            if (a[i] != b[i])
                return false;
        return true;
    }
    std::uint64_t x, y;
    for (std::size_t i = 0; i + 8 < n; i += 8) {
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y)
            return false;
    }
    std::memcpy(&x, a + n - 8, 8);
    std::memcpy(&y, b + n - 8, 8);
    return x == y;
}

// The source field, with a marker of marker_length characters that can be
// read for PAD bytes (see out_padded).
static void show_line_insert(const location *l, const char *marker, std::size_t marker_length)
{
    if (l->file_name == nullptr) {
        // Nothing to show the line from.
        out_text(NOT_AVAILABLE, sizeof NOT_AVAILABLE - 1);
        out_char(SEPARATOR);
        return;
    }
    if (l->file_name_length != current_file_name.size() ||
        !same_bytes(current_file_name.data(), l->file_name, l->file_name_length))
        open_file(l->file_name);
    find_line(l->line);
    // The line read has no NUL byte (read_buff sees to it): its length and
    // bytes tell whether it is that text.
    if (buff_end == sizeof NOT_AVAILABLE - 1 &&
        std::memcmp(buff, NOT_AVAILABLE, sizeof NOT_AVAILABLE - 1) == 0) {
        out_text(NOT_AVAILABLE, sizeof NOT_AVAILABLE - 1);
        out_char(SEPARATOR);
        return;
    }
    if (l->column <= buff_end) {
        char *d = out_reserve(buff_end + marker_length + 1);
        d = put_padded(d, buff, l->column);
        d = put_padded(d, marker, marker_length);
        d = put_padded(d, buff + l->column, buff_end - l->column);
        *d++ = SEPARATOR;
        out_commit(d);
        return;
    } else {
        // Past the end of the line: blanks up to the column, never past the
        // buffer's width, so a wild column cannot flood the output.
        out_padded(buff, buff_end);
        unsigned column = l->column < BUFF_SIZE ? l->column : BUFF_SIZE;
        for (unsigned i = buff_end; i < column; i++)
            out_char(' ');
        out_padded(marker, marker_length);
    }
    out_char(SEPARATOR);
}

void LKF_show_line_insert(const location *l, const char *marker)
{
    std::size_t length = std::strlen(marker);
    std::vector<char> padded(length + PAD);
    std::memcpy(padded.data(), marker, length);
    show_line_insert(l, padded.data(), length);
}

// The ISO and ANSI reference for an ANSI section number s.
static void ansi_reference(const char *s, std::string &out)
{
    out = "ISO[";
    const char *rest;
    if (s[0] == '1') {
        // Clause 1 of the old numbering was split over clauses 1 to 4.
        char c = s[1] != '\0' ? s[2] : '\0';
        switch (c) {
        case '2': out += '1'; break;
        case '3': case '4': case '5': out += '2'; break;
        case '6': out += '3'; break;
        case '7': case '8': out += '4'; break;
        default: break;
        }
        rest = c != '\0' ? s + 3 : s + std::strlen(s);
    } else if (s[0] != '\0') {
        out += static_cast<char>(s[0] + 3);
        rest = s + 1;
    } else {
        rest = s;
    }
    out += rest;
    out += "]{ANSI[";
    out += s;
    out += "]}";
}

void LKF_ANSI(const char *s)
{
    std::string reference;
    ansi_reference(s, reference);
    out_text(reference.data(), reference.size());
}

void orig_format_text(const char *text, std::size_t length)
{
    out_text(text, length);
}

void LKF_format_param(const param_value *value, unsigned code)
{
    in_format_param++;
    LKF_RIG_param(value, code);
    in_format_param--;
}

enum value_kind { V_NONE, V_UNSIGNED, V_SIGNED, V_STRING, V_MESSAGE, V_VECTOR, V_TI_APP, V_IMESSAGE };

// The kind of value each type code holds, by code.
static const value_kind kinds[T_LAST + 1] = {
    V_NONE,
    V_UNSIGNED, V_STRING, V_VECTOR, V_STRING, V_MESSAGE, V_MESSAGE, V_MESSAGE, V_STRING, V_VECTOR,
    V_STRING, V_VECTOR, V_TI_APP, V_VECTOR, V_STRING, V_UNSIGNED, V_MESSAGE, V_SIGNED, V_MESSAGE,
    V_MESSAGE, V_STRING, V_STRING, V_STRING, V_VECTOR, V_IMESSAGE, V_VECTOR, V_STRING, V_STRING,
};

static value_kind kind_of(unsigned code)
{
    return code <= T_LAST ? kinds[code] : V_NONE;
}

// The expansion itself, for any writers: the record writer's own calls name
// theirs directly, so that they need no call through a pointer per piece.
template <class TextWriter, class ParamWriter>
static inline void expand_format(list_of<field *> *format, TextWriter write_text,
                                 ParamWriter write_param, const param_value *params,
                                 unsigned count, const entry *e)
{
    for (; format != nullptr; format = format->next) {
        const field *f = format->item;
        if (f == nullptr)
            fault("error in database: case default");
        switch (f->kind) {
        case FIELD_TEXT:
            write_text(f->text, f->text_len);
            break;
        case FIELD_PARAM: {
            if (f->par == nullptr)
                faultf("error in database: entry %s refers to an absent parameter", e->name);
            unsigned code = param_code(f->par);
            unsigned number = f->par->number;
            if (number >= count)
                faultf("error in database: entry %s shows parameter %u but has %u", e->name,
                       number, count);
            // A value must be shown as what it was read as: its members are
            // only those its own type fills.
            if (kind_of(code) != kind_of(params[number].code))
                faultf("error in database: entry %s reads parameter %u as %s and shows it as %s",
                       e->name, number, type_name_of(params[number].code), type_name_of(code));
            write_param(&params[number], code);
            break;
        }
        default:
            fault("error in database: case default");
        }
    }
}

void substitute_params(list_of<field *> *format, text_writer write_text, param_writer write_param,
                       const param_value *params, unsigned count, const entry *e)
{
    expand_format(format, write_text, write_param, params, count, e);
}

// What an entry's properties make LKF_show_properties write, found the first
// time the entry is shown, so that later records skip the look-ups. Kept
// beside the database, which stays as it was loaded.
namespace {
// A piece of a format laid out flat: text, or the number and type code of a
// parameter.
struct shown_piece {
    const char *text; // null for a parameter
    unsigned length;  // of text
    unsigned number, code;
};

// What a record needs of its entry, in one cache line.
struct alignas(64) shown_entry {
    // What goes before the message text: inside a parameter and at depth 0;
    // for an XPG4 entry, before[0] is what follows the expanded reference.
    const char *before[2];
    std::size_t before_length[2];
    // The message's and an XPG4 reference's pieces; null when the format
    // holds a field that expanding stops at: the list is then expanded as it
    // stands, to stop exactly where it would.
    const shown_piece *message, *reference;
    unsigned message_count, reference_count;
    unsigned name_length; // of the entry's name, whether known or not
    bool known;
    bool xpg4; // its reference has parameters: only the rest is kept
};

// Where an entry's shown_entry points: its pieces, then its texts, each
// followed by PAD bytes (see out_padded), near each other in memory.
struct shown_store {
    std::vector<shown_piece> pieces;
    std::vector<char> texts;
    list_of<field *> *message, *reference;
};
} // namespace

static std::vector<shown_entry> &shown = *new std::vector<shown_entry>;
static std::vector<shown_store> &shown_stores = *new std::vector<shown_store>;
static const entry *shown_for; // the ENTRIES that shown describes

static __attribute__((noinline)) void shown_renew()
{
    shown.assign(database.ENTRIES.count, shown_entry{});
    shown_stores.assign(database.ENTRIES.count, shown_store{});
    for (std::size_t i = 0; i < shown.size(); i++)
        if (database.ENTRIES.items[i].name != nullptr)
            shown[i].name_length = static_cast<unsigned>(std::strlen(database.ENTRIES.items[i].name));
    shown_for = database.ENTRIES.items;
}

static inline shown_entry *shown_of(entry *e)
{
    if (shown_for != database.ENTRIES.items)
        shown_renew();
    return &shown[static_cast<std::size_t>(e - database.ENTRIES.items)];
}

static unsigned param_count(const entry *e);

static void show_message(entry *e, list_of<field *> *format, const param_value *params)
{
    unsigned count = param_count(e);
    expand_format(
        format, [](const char *text, std::size_t length) { orig_format_text(text, length); },
        [](const param_value *value, unsigned code) { LKF_format_param(value, code); }, params,
        count, e);
}

static unsigned param_count(const entry *e)
{
    return e->signature != nullptr ? e->signature->count : 0;
}

// Appends the pieces of format to pieces and gives their number; -1 when a
// field is one that expanding stops at. A text piece's text is appended to
// texts, where it begins at its entry of text_at (NO_TEXT for a parameter).
constexpr std::size_t NO_TEXT = ~std::size_t{0};
static long flatten(const entry *e, list_of<field *> *format, std::vector<shown_piece> &pieces,
                    std::vector<std::size_t> &text_at, std::string &texts)
{
    std::size_t first = pieces.size();
    unsigned count = param_count(e);
    for (; format != nullptr; format = format->next) {
        const field *f = format->item;
        if (f != nullptr && f->kind == FIELD_TEXT) {
            pieces.push_back({nullptr, f->text_len, 0, 0});
            text_at.push_back(texts.size());
            texts.append(f->text, f->text_len);
            texts.append(PAD, '\0');
        } else if (f != nullptr && f->kind == FIELD_PARAM && f->par != nullptr &&
                   f->par->code != 0 && f->par->number < count) {
            pieces.push_back({nullptr, 0, f->par->number, f->par->code});
            text_at.push_back(NO_TEXT);
        } else {
            pieces.resize(first);
            text_at.resize(first);
            return -1;
        }
    }
    return static_cast<long>(pieces.size() - first);
}

// What expand_format does, over the flat form.
static void show_pieces(entry *e, const shown_piece *pieces, unsigned count,
                        list_of<field *> *list, const param_value *params)
{
    if (pieces == nullptr) {
        show_message(e, list, params);
        return;
    }
    for (const shown_piece *p = pieces; p != pieces + count; p++) {
        if (p->text != nullptr) {
            out_padded(p->text, p->length);
            continue;
        }
        const param_value *value = &params[p->number];
        value_kind kind = kind_of(p->code);
        if (kind != kind_of(value->code))
            faultf("error in database: entry %s reads parameter %u as %s and shows it as %s",
                   e->name, p->number, type_name_of(value->code), type_name_of(p->code));
        // Strings and numbers as LKF_RIG_param writes them, without the call:
        // the nesting depth matters only to messages.
        if (kind == V_STRING) {
            if (value->s != nullptr)
                out_padded(value->s, value->length);
        } else if (kind == V_UNSIGNED) {
            out_unsigned(value->u);
        } else {
            LKF_format_param(value, p->code);
        }
    }
}

void LKF_show_key(entry *e, unsigned key_number, const param_value *params)
{
    show_message(e, find_format(e->keys, key_number), params);
}

// Fills shown_e and its store from what the first showing found.
static void keep_shown(entry *e, shown_entry *shown_e, bool xpg4, list_of<field *> *reference,
                       const std::string &ansi, const char *category, list_of<field *> *message)
{
    shown_store &store = shown_stores[static_cast<std::size_t>(shown_e - shown.data())];
    std::string before[2];
    std::string rest = category != nullptr ? category : "";
    if (xpg4) {
        before[0] = ']';
        before[0] += SEPARATOR;
        before[0] += rest;
        before[0] += SEPARATOR;
    } else {
        bool always = !ansi.empty() || category != nullptr;
        for (int top = 0; top < 2; top++) {
            std::string &b = before[top];
            b = ansi;
            if (top || !ansi.empty())
                b += SEPARATOR;
            b += rest;
            if (top || always)
                b += SEPARATOR;
        }
    }

    std::string texts;
    std::size_t before_at[2];
    for (int i = 0; i < 2; i++) {
        before_at[i] = texts.size();
        texts += before[i];
        texts.append(PAD, '\0');
    }
    store.pieces.clear();
    std::vector<std::size_t> text_at;
    long message_count = flatten(e, message, store.pieces, text_at, texts);
    std::size_t reference_at = store.pieces.size();
    long reference_count = xpg4 ? flatten(e, reference, store.pieces, text_at, texts) : 0;
    store.texts.assign(texts.begin(), texts.end());
    for (std::size_t i = 0; i < store.pieces.size(); i++)
        if (text_at[i] != NO_TEXT)
            store.pieces[i].text = store.texts.data() + text_at[i];
    store.message = message;
    store.reference = reference;

    for (int i = 0; i < 2; i++) {
        shown_e->before[i] = store.texts.data() + before_at[i];
        shown_e->before_length[i] = before[i].size();
    }
    shown_e->message = message_count >= 0 ? store.pieces.data() : nullptr;
    shown_e->message_count = message_count >= 0 ? static_cast<unsigned>(message_count) : 0;
    shown_e->reference = reference_count >= 0 ? store.pieces.data() + reference_at : nullptr;
    shown_e->reference_count = reference_count >= 0 ? static_cast<unsigned>(reference_count) : 0;
    shown_e->xpg4 = xpg4;
    shown_e->known = true;
}

void LKF_show_properties(entry *e, const param_value *params)
{
    bool separate = in_format_param == 0;
    shown_entry *shown_e = shown_of(e);
    if (shown_e->known) {
        if (shown_e->xpg4) {
            out_text("XPG4[", 5);
            show_pieces(e, shown_e->reference, shown_e->reference_count,
                        shown_stores[static_cast<std::size_t>(shown_e - shown.data())].reference,
                        params);
            out_padded(shown_e->before[0], shown_e->before_length[0]);
        } else {
            out_padded(shown_e->before[separate], shown_e->before_length[separate]);
        }
        show_pieces(e, shown_e->message, shown_e->message_count,
                    shown_e->message != nullptr
                        ? nullptr
                        : shown_stores[static_cast<std::size_t>(shown_e - shown.data())].message,
                    params);
        return;
    }

    // The first time: written as found, so that a look-up that fails stops
    // the program with the record written up to that point.
    std::string reference;
    bool xpg4 = false;
    list_of<field *> *xpg4_format = nullptr;
    if (is_ANSI(e)) {
        ansi_reference(find_key_text(e, KEY_ANSI), reference);
        out_text(reference.data(), reference.size());
        separate = true;
    } else if (is_XPG4(e)) {
        xpg4 = true;
        xpg4_format = find_format(e->keys, KEY_XPG4);
        out_text("XPG4[", 5);
        show_message(e, xpg4_format, params);
        out_char(']');
        separate = true;
    }
    if (separate)
        out_char(SEPARATOR);
    const char *category = nullptr;
    if (is_TOKEN(e))
        category = "Tokenisation";
    else if (is_IMPLEMENTATION(e))
        category = "Implementation";
    else if (is_portability(e))
        category = "Portability";
    else if (is_SYNTAX(e))
        category = "Syntax";
    if (category != nullptr) {
        out_str(category);
        separate = true;
    }
    if (separate)
        out_char(SEPARATOR);
    list_of<field *> *message = find_format(e->keys, KEY_MESSAGE);
    keep_shown(e, shown_e, xpg4, xpg4_format, reference, category, message);
    show_message(e, message, params);
}

void LKF_RIG_message(unsigned entry_number, const param_value *params)
{
    LKF_show_properties(find_ENTRY(entry_number), params);
}

void LKF_vec_message(const vec_message *v)
{
    for (unsigned i = 0; i < v->count; i++)
        LKF_RIG_message(v->items[i].entry_number, v->items[i].params);
}

void LKF_RIG_param(const param_value *v, unsigned code)
{
    switch (code) {
    case T_upb: case T_unsigned_int:
        out_unsigned(v->u);
        break;
    case T_integer:
        out_int(v->i);
        break;
    case T_hash: case T_c_ptr: case T_STRING: case T_token: case T_op: case T_pp_d:
    case T_file_p: case T_character: case T_sort: case T_file_p_set:
        if (v->s != nullptr)
            out_padded(v->s, v->length);
        break;
    case T_type: case T_range:
        out_char('\'');
        LKF_vec_message(&v->v);
        out_char('\'');
        break;
    case T_nat: case T_f_pars: case T_tk_pars:
        LKF_vec_message(&v->v);
        break;
    case T_s_type:
        out_char('{');
        LKF_vec_message(&v->v);
        out_char('}');
        break;
    case T_ti_app:
        if (v->s != nullptr)
            out_padded(v->s, v->length);
        LKF_vec_message(&v->v);
        break;
    case T_typequal: case T_exp: case T_stat_nm: case T_storage: case T_sue_type:
        LKF_RIG_message(v->m->entry_number, v->m->params);
        break;
    case T_MESSAGE:
        if (v->m->entry_number != 0) {
            out_char(SEPARATOR);
            LKF_RIG_message(v->m->entry_number, v->m->params);
        }
        break;
    case T_IMESSAGE:
        if (v->m->entry_number != 0) {
            if (v->u == 0)
                out_char(SEPARATOR);
            LKF_RIG_message(v->m->entry_number, v->m->params);
        }
        break;
    default:
        break;
    }
}

int LKF_tot(const error *e)
{
    in_format_param = 0;
    const char *name = e->loc.display_file;
    std::size_t name_length = e->loc.display_file_length;
    if (name == nullptr) {
        name = e->loc.file_name;
        name_length = e->loc.file_name_length;
    }
    static const char error_text[PAD] = "\001Error\001", warning_text[PAD] = "\001Warning\001";
    const char *severity = e->severity != 0 ? error_text : warning_text;
    std::size_t severity_length = e->severity != 0 ? 7 : 9;
    if (e->msg.entry_number >= database.ENTRIES.count) {
        // The record up to the name it lacks, then the stop.
        out_char(REC_START);
        if (name != nullptr)
            out_padded(name, name_length);
        out_padded(severity, severity_length);
    }
    entry *en = find_ENTRY(e->msg.entry_number);
    std::size_t entry_name_length = shown_of(en)->name_length;

    // Up to the source field in one go: '@', the name, the severity between
    // separators, the entry's name, a separator, and the line number and a
    // separator or another separator.
    char *d = out_reserve(name_length + entry_name_length + 40);
    *d++ = REC_START;
    if (name != nullptr)
        d = put_padded(d, name, name_length);
    d = put_padded(d, severity, severity_length);
    d = put_padded(d, en->name, entry_name_length);
    *d++ = SEPARATOR;
    if (e->loc.line != 0) {
        d = put_unsigned(d, e->loc.line - static_cast<unsigned>(e->loc.line_offset));
        *d++ = SEPARATOR;
        out_commit(d);
        static const char marker[PAD] = "!!!!";
        show_line_insert(&e->loc, marker, 4);
    } else {
        *d++ = SEPARATOR;
        *d++ = SEPARATOR;
        out_commit(d);
    }
    LKF_RIG_message(e->msg.entry_number, e->msg.params);
    out_char('\n');
    in_format_param = 0;
    return e->severity != 0 ? 0 : 1;
}

} // namespace qvtrans
