#include "output.h"

#include "basics.h"
#include "common/record.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qvtrans {

static const char END_OF_FILE[] = "<end of file>";
static const char NOT_AVAILABLE[] = "<source not available>";
static const char SEPARATOR = REC_SEP;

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

static void out_unsigned(Writer &w, unsigned long u)
{
    out_commit(*w.out, put_unsigned(out_reserve(*w.out, 20), u));
}

static void out_int(Writer &w, int i)
{
    if (i < 0) {
        out_char(*w.out, '-');
        out_unsigned(w, static_cast<unsigned long>(-static_cast<long>(i)));
    } else {
        out_unsigned(w, static_cast<unsigned long>(i));
    }
}

void close_file(Writer &w)
{
    if (std::fclose(w.file) != 0)
        fault("close file");
    w.file = nullptr;
    w.current_line = 0;
}

void open_file(Writer &w, const char *name)
{
    std::string wanted = name; // name may be w.current_file_name itself
    if (!w.current_file_name.empty())
        close_file(w);
    w.eof_buff = END_OF_FILE;
    w.file = std::fopen(wanted.c_str(), "r");
    if (w.file == nullptr) {
        w.eof_buff = NOT_AVAILABLE;
        w.file = std::fopen("/dev/null", "r");
        if (w.file == nullptr)
            faultf("Failed to open file: %s", wanted.c_str());
    }
    w.current_line = 0;
    w.current_file_name = wanted;
    w.file_fresh = true;
}

// Reads the next line into buff, keeping its first BUFF_SIZE characters and
// skipping the rest, so that the next read starts on the next line. LF, CR
// and CR LF each end a line, as the front end counts them.
int read_buff(Writer &w)
{
    w.current_line++;
    w.file_fresh = false;
    std::size_t n = 0;
    int c = getc_unlocked(w.file);
    bool got = c != EOF;
    for (; c != EOF && c != '\n'; c = getc_unlocked(w.file)) {
        if (c == '\r') {
            c = getc_unlocked(w.file);
            if (c != '\n' && c != EOF)
                ungetc(c, w.file);
            break;
        }
        if (n < BUFF_SIZE)
            w.buff[n++] = static_cast<char>(c);
    }
    if (!got) {
        // A file that opens but cannot be read (a directory) has no lines to show.
        if (std::ferror(w.file))
            w.eof_buff = NOT_AVAILABLE;
        n = std::strlen(w.eof_buff);
        if (n > BUFF_SIZE)
            n = BUFF_SIZE;
        std::memcpy(w.buff, w.eof_buff, n);
    }
    w.buff[n] = '\0';
    // A NUL byte of the source would end the record's field: it is shown
    // as a separator is.
    recordClean(w.buff, n);
    for (char *z = w.buff; (z = static_cast<char *>(std::memchr(z, '\0', n - static_cast<std::size_t>(z - w.buff)))) != nullptr; z++)
        *z = REC_SEP_STANDIN;
    w.buff_end = static_cast<unsigned>(n);
    return got;
}

void find_line(Writer &w, unsigned n)
{
    if (w.current_line > n)
        w.current_line = 0;
    if (w.current_line == 0 && !w.file_fresh)
        open_file(w, w.current_file_name.c_str());
    while (w.current_line < n)
        if (!read_buff(w))
            break;
    w.current_line = n;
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
static void show_line_insert(Writer &w, const location *l, const char *marker, std::size_t marker_length)
{
    if (l->file_name == nullptr) {
        // Nothing to show the line from.
        out_text(*w.out, NOT_AVAILABLE, sizeof NOT_AVAILABLE - 1);
        out_char(*w.out, SEPARATOR);
        return;
    }
    if (l->file_name_length != w.current_file_name.size() ||
        !same_bytes(w.current_file_name.data(), l->file_name, l->file_name_length))
        open_file(w, l->file_name);
    find_line(w, l->line);
    // The line read has no NUL byte (read_buff sees to it): its length and
    // bytes tell whether it is that text.
    if (w.buff_end == sizeof NOT_AVAILABLE - 1 &&
        std::memcmp(w.buff, NOT_AVAILABLE, sizeof NOT_AVAILABLE - 1) == 0) {
        out_text(*w.out, NOT_AVAILABLE, sizeof NOT_AVAILABLE - 1);
        out_char(*w.out, SEPARATOR);
        return;
    }
    if (l->column <= w.buff_end) {
        char *d = out_reserve(*w.out, w.buff_end + marker_length + 1);
        d = put_padded(d, w.buff, l->column);
        d = put_padded(d, marker, marker_length);
        d = put_padded(d, w.buff + l->column, w.buff_end - l->column);
        *d++ = SEPARATOR;
        out_commit(*w.out, d);
        return;
    } else {
        // Past the end of the line: blanks up to the column, never past the
        // buffer's width, so a wild column cannot flood the output.
        out_padded(*w.out, w.buff, w.buff_end);
        unsigned column = l->column < BUFF_SIZE ? l->column : BUFF_SIZE;
        for (unsigned i = w.buff_end; i < column; i++)
            out_char(*w.out, ' ');
        out_padded(*w.out, marker, marker_length);
    }
    out_char(*w.out, SEPARATOR);
}

void LKF_show_line_insert(Writer &w, const location *l, const char *marker)
{
    std::size_t length = std::strlen(marker);
    std::vector<char> padded(length + PAD);
    std::memcpy(padded.data(), marker, length);
    show_line_insert(w, l, padded.data(), length);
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

void LKF_ANSI(Writer &w, const char *s)
{
    std::string reference;
    ansi_reference(s, reference);
    out_text(*w.out, reference.data(), reference.size());
}

void orig_format_text(Writer &w, const char *text, std::size_t length)
{
    out_text(*w.out, text, length);
}

void LKF_format_param(Writer &w, const param_value *value, unsigned code)
{
    w.in_format_param++;
    LKF_RIG_param(w, value, code);
    w.in_format_param--;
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

void forget_shown(Writer &w)
{
    w.shown.clear();
    w.shown_stores.clear();
    w.shown_for = nullptr;
}

static __attribute__((noinline)) void shown_renew(Writer &w)
{
    w.shown.assign(w.model->ENTRIES.count, shown_entry{});
    w.shown_stores.assign(w.model->ENTRIES.count, shown_store{});
    for (std::size_t i = 0; i < w.shown.size(); i++)
        if (w.model->ENTRIES.items[i].name != nullptr)
            w.shown[i].name_length = static_cast<unsigned>(std::strlen(w.model->ENTRIES.items[i].name));
    w.shown_for = w.model->ENTRIES.items;
}

static inline shown_entry *shown_of(Writer &w, entry *e)
{
    if (w.shown_for != w.model->ENTRIES.items)
        shown_renew(w);
    return &w.shown[static_cast<std::size_t>(e - w.model->ENTRIES.items)];
}

static unsigned param_count(const entry *e);

static void show_message(Writer &w, entry *e, list_of<field *> *format, const param_value *params)
{
    unsigned count = param_count(e);
    expand_format(
        format, [&w](const char *text, std::size_t length) { orig_format_text(w, text, length); },
        [&w](const param_value *value, unsigned code) { LKF_format_param(w, value, code); }, params,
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
static void show_pieces(Writer &w, entry *e, const shown_piece *pieces, unsigned count,
                        list_of<field *> *list, const param_value *params)
{
    if (pieces == nullptr) {
        show_message(w, e, list, params);
        return;
    }
    for (const shown_piece *p = pieces; p != pieces + count; p++) {
        if (p->text != nullptr) {
            out_padded(*w.out, p->text, p->length);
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
                out_padded(*w.out, value->s, value->length);
        } else if (kind == V_UNSIGNED) {
            out_unsigned(w, value->u);
        } else {
            LKF_format_param(w, value, p->code);
        }
    }
}

void LKF_show_key(Writer &w, entry *e, unsigned key_number, const param_value *params)
{
    show_message(w, e, find_format(e->keys, key_number), params);
}

// Fills shown_e and its store from what the first showing found.
static void keep_shown(Writer &w, entry *e, shown_entry *shown_e, bool xpg4, list_of<field *> *reference,
                       const std::string &ansi, const char *category, list_of<field *> *message)
{
    shown_store &store = w.shown_stores[static_cast<std::size_t>(shown_e - w.shown.data())];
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

void LKF_show_properties(Writer &w, entry *e, const param_value *params)
{
    bool separate = w.in_format_param == 0;
    shown_entry *shown_e = shown_of(w, e);
    if (shown_e->known) {
        if (shown_e->xpg4) {
            out_text(*w.out, "XPG4[", 5);
            show_pieces(w, e, shown_e->reference, shown_e->reference_count,
                        w.shown_stores[static_cast<std::size_t>(shown_e - w.shown.data())].reference,
                        params);
            out_padded(*w.out, shown_e->before[0], shown_e->before_length[0]);
        } else {
            out_padded(*w.out, shown_e->before[separate], shown_e->before_length[separate]);
        }
        show_pieces(w, e, shown_e->message, shown_e->message_count,
                    shown_e->message != nullptr
                        ? nullptr
                        : w.shown_stores[static_cast<std::size_t>(shown_e - w.shown.data())].message,
                    params);
        return;
    }

    // The first time: written as found, so that a look-up that fails ends
    // the translation with the record written up to that point.
    std::string reference;
    bool xpg4 = false;
    list_of<field *> *xpg4_format = nullptr;
    if (is_ANSI(e)) {
        ansi_reference(find_key_text(e, KEY_ANSI), reference);
        out_text(*w.out, reference.data(), reference.size());
        separate = true;
    } else if (is_XPG4(e)) {
        xpg4 = true;
        xpg4_format = find_format(e->keys, KEY_XPG4);
        out_text(*w.out, "XPG4[", 5);
        show_message(w, e, xpg4_format, params);
        out_char(*w.out, ']');
        separate = true;
    }
    if (separate)
        out_char(*w.out, SEPARATOR);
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
        out_str(*w.out, category);
        separate = true;
    }
    if (separate)
        out_char(*w.out, SEPARATOR);
    list_of<field *> *message = find_format(e->keys, KEY_MESSAGE);
    keep_shown(w, e, shown_e, xpg4, xpg4_format, reference, category, message);
    show_message(w, e, message, params);
}

void LKF_RIG_message(Writer &w, unsigned entry_number, const param_value *params)
{
    LKF_show_properties(w, find_ENTRY(*w.model, entry_number), params);
}

void LKF_vec_message(Writer &w, const vec_message *v)
{
    for (unsigned i = 0; i < v->count; i++)
        LKF_RIG_message(w, v->items[i].entry_number, v->items[i].params);
}

void LKF_RIG_param(Writer &w, const param_value *v, unsigned code)
{
    switch (code) {
    case T_upb: case T_unsigned_int:
        out_unsigned(w, v->u);
        break;
    case T_integer:
        out_int(w, v->i);
        break;
    case T_hash: case T_c_ptr: case T_STRING: case T_token: case T_op: case T_pp_d:
    case T_file_p: case T_character: case T_sort: case T_file_p_set:
        if (v->s != nullptr)
            out_padded(*w.out, v->s, v->length);
        break;
    case T_type: case T_range:
        out_char(*w.out, '\'');
        LKF_vec_message(w, &v->v);
        out_char(*w.out, '\'');
        break;
    case T_nat: case T_f_pars: case T_tk_pars:
        LKF_vec_message(w, &v->v);
        break;
    case T_s_type:
        out_char(*w.out, '{');
        LKF_vec_message(w, &v->v);
        out_char(*w.out, '}');
        break;
    case T_ti_app:
        if (v->s != nullptr)
            out_padded(*w.out, v->s, v->length);
        LKF_vec_message(w, &v->v);
        break;
    case T_typequal: case T_exp: case T_stat_nm: case T_storage: case T_sue_type:
        LKF_RIG_message(w, v->m->entry_number, v->m->params);
        break;
    case T_MESSAGE:
        if (v->m->entry_number != 0) {
            out_char(*w.out, SEPARATOR);
            LKF_RIG_message(w, v->m->entry_number, v->m->params);
        }
        break;
    case T_IMESSAGE:
        if (v->m->entry_number != 0) {
            if (v->u == 0)
                out_char(*w.out, SEPARATOR);
            LKF_RIG_message(w, v->m->entry_number, v->m->params);
        }
        break;
    default:
        break;
    }
}

int LKF_tot(Writer &w, const error *e)
{
    w.in_format_param = 0;
    const char *name = e->loc.display_file;
    std::size_t name_length = e->loc.display_file_length;
    if (name == nullptr) {
        name = e->loc.file_name;
        name_length = e->loc.file_name_length;
    }
    static const char error_text[PAD] = "\001Error\001", warning_text[PAD] = "\001Warning\001";
    const char *severity = e->severity != 0 ? error_text : warning_text;
    std::size_t severity_length = e->severity != 0 ? 7 : 9;
    if (e->msg.entry_number >= w.model->ENTRIES.count) {
        // The record up to the name it lacks, then the stop.
        out_char(*w.out, REC_START);
        if (name != nullptr)
            out_padded(*w.out, name, name_length);
        out_padded(*w.out, severity, severity_length);
    }
    entry *en = find_ENTRY(*w.model, e->msg.entry_number);
    std::size_t entry_name_length = shown_of(w, en)->name_length;

    // Up to the source field in one go: '@', the name, the severity between
    // separators, the entry's name, a separator, and the line number and a
    // separator or another separator.
    char *d = out_reserve(*w.out, name_length + entry_name_length + 40);
    *d++ = REC_START;
    if (name != nullptr)
        d = put_padded(d, name, name_length);
    d = put_padded(d, severity, severity_length);
    d = put_padded(d, en->name, entry_name_length);
    *d++ = SEPARATOR;
    if (e->loc.line != 0) {
        d = put_unsigned(d, e->loc.line - static_cast<unsigned>(e->loc.line_offset));
        *d++ = SEPARATOR;
        out_commit(*w.out, d);
        static const char marker[PAD] = "!!!!";
        show_line_insert(w, &e->loc, marker, 4);
    } else {
        *d++ = SEPARATOR;
        *d++ = SEPARATOR;
        out_commit(*w.out, d);
    }
    LKF_RIG_message(w, e->msg.entry_number, e->msg.params);
    out_char(*w.out, '\n');
    w.in_format_param = 0;
    return e->severity != 0 ? 0 : 1;
}

} // namespace qvtrans
