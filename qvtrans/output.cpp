#include "output.h"

#include "basics.h"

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
static const char SEPARATOR = '\001';

// True while the open file has not been read from: positioning on a line then
// needs no reopening.
static bool file_fresh;

static void out_unsigned(unsigned long u)
{
    char digits[24 + PAD];
    char *end = digits + 24, *p = end;
    do {
        *--p = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    out_padded(p, static_cast<std::size_t>(end - p));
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
// skipping the rest, so that the next read starts on the next line.
int read_buff()
{
    static char *line;
    static std::size_t line_cap;
    current_line++;
    file_fresh = false;
    ssize_t got = getline(&line, &line_cap, file);
    const char *text = line;
    std::size_t n;
    if (got < 0) {
        text = eof_buff;
        n = std::strlen(eof_buff);
    } else {
        n = static_cast<std::size_t>(got);
        if (n != 0 && line[n - 1] == '\n')
            n--;
    }
    if (n > BUFF_SIZE)
        n = BUFF_SIZE;
    std::memcpy(buff, text, n);
    buff[n] = '\0';
    // A byte 0x01 or NUL of the source would split or end the record's
    // field, and its reader would take the record apart wrongly or abandon
    // the whole file: they are shown as '?'.
    if (std::memchr(buff, '\001', n) != nullptr || std::memchr(buff, '\0', n) != nullptr)
        for (std::size_t i = 0; i < n; i++)
            if (buff[i] == '\001' || buff[i] == '\0')
                buff[i] = '?';
    buff_end = static_cast<unsigned>(n);
    return got >= 0;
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

// The source field, with a marker of marker_length characters.
static void show_line_insert(const location *l, const char *marker, std::size_t marker_length)
{
    if (l->file_name == nullptr) {
        // Nothing to show the line from.
        out_text(NOT_AVAILABLE, sizeof NOT_AVAILABLE - 1);
        out_char(SEPARATOR);
        return;
    }
    if (l->file_name_length != current_file_name.size() ||
        std::memcmp(current_file_name.data(), l->file_name, l->file_name_length) != 0)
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
        out_padded(buff, l->column);
        out_text(marker, marker_length);
        out_padded(buff + l->column, buff_end - l->column);
    } else {
        // Past the end of the line: blanks up to the column, never past the
        // buffer's width, so a wild column cannot flood the output.
        out_padded(buff, buff_end);
        unsigned column = l->column < BUFF_SIZE ? l->column : BUFF_SIZE;
        for (unsigned i = buff_end; i < column; i++)
            out_char(' ');
        out_text(marker, marker_length);
    }
    out_char(SEPARATOR);
}

void LKF_show_line_insert(const location *l, const char *marker)
{
    show_line_insert(l, marker, std::strlen(marker));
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
// A format laid out flat, its pieces in one array: text, or the number and
// type code of a parameter.
struct shown_piece {
    const char *text; // null for a parameter
    unsigned length;  // of text
    unsigned number, code;
};
struct shown_format {
    // False when a field is one that expanding stops at: the list is then
    // expanded as it stands, to stop exactly where it would.
    bool flat;
    std::vector<shown_piece> pieces;
    list_of<field *> *list;
};

struct shown_entry {
    std::size_t name_length; // of the entry's name, whether known or not
    bool known;
    bool xpg4; // its reference has parameters: only the rest is kept
    // What goes before the message text: inside a parameter and at depth 0;
    // for an XPG4 entry, what follows the expanded reference. Each has PAD
    // bytes of room after its text (see out_padded).
    std::vector<char> before[2];
    std::size_t before_length[2];
    shown_format reference; // an XPG4 entry's
    shown_format message;
};
} // namespace

static std::vector<shown_entry> &shown = *new std::vector<shown_entry>;
static const entry *shown_for; // the ENTRIES that shown describes

static __attribute__((noinline)) void shown_renew()
{
    shown.assign(database.ENTRIES.count, shown_entry{});
    for (std::size_t i = 0; i < shown.size(); i++)
        if (database.ENTRIES.items[i].name != nullptr)
            shown[i].name_length = std::strlen(database.ENTRIES.items[i].name);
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

static shown_format flatten(const entry *e, list_of<field *> *format)
{
    shown_format flat{true, {}, format};
    unsigned count = param_count(e);
    for (; format != nullptr; format = format->next) {
        const field *f = format->item;
        if (f != nullptr && f->kind == FIELD_TEXT) {
            flat.pieces.push_back({f->text, f->text_len, 0, 0});
        } else if (f != nullptr && f->kind == FIELD_PARAM && f->par != nullptr &&
                   f->par->code != 0 && f->par->number < count) {
            flat.pieces.push_back({nullptr, 0, f->par->number, f->par->code});
        } else {
            flat.flat = false;
            flat.pieces.clear();
            break;
        }
    }
    return flat;
}

// What expand_format does, over the flat form.
static void show_format(entry *e, const shown_format &format, const param_value *params)
{
    if (!format.flat) {
        show_message(e, format.list, params);
        return;
    }
    for (const shown_piece &p : format.pieces) {
        if (p.text != nullptr) {
            out_padded(p.text, p.length);
            continue;
        }
        const param_value *value = &params[p.number];
        if (kind_of(p.code) != kind_of(value->code))
            faultf("error in database: entry %s reads parameter %u as %s and shows it as %s",
                   e->name, p.number, type_name_of(value->code), type_name_of(p.code));
        LKF_format_param(value, p.code);
    }
}

void LKF_show_key(entry *e, unsigned key_number, const param_value *params)
{
    show_message(e, find_format(e->keys, key_number), params);
}

void LKF_show_properties(entry *e, const param_value *params)
{
    bool separate = in_format_param == 0;
    shown_entry *shown_e = shown_of(e);
    if (shown_e->known) {
        if (shown_e->xpg4) {
            out_text("XPG4[", 5);
            show_format(e, shown_e->reference, params);
            out_padded(shown_e->before[0].data(), shown_e->before_length[0]);
        } else {
            out_padded(shown_e->before[separate].data(), shown_e->before_length[separate]);
        }
        show_format(e, shown_e->message, params);
        return;
    }

    // The first time: written as found, so that a look-up that fails stops
    // the program with the record written up to that point.
    shown_entry found{};
    found.name_length = shown_e->name_length;
    std::string reference;
    if (is_ANSI(e)) {
        ansi_reference(find_key_text(e, KEY_ANSI), reference);
        out_text(reference.data(), reference.size());
        separate = true;
    } else if (is_XPG4(e)) {
        found.xpg4 = true;
        list_of<field *> *xpg4 = find_format(e->keys, KEY_XPG4);
        out_text("XPG4[", 5);
        show_message(e, xpg4, params);
        out_char(']');
        found.reference = flatten(e, xpg4);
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
    found.message = flatten(e, message);

    // What the same entry writes next time, at either depth.
    std::string rest = category != nullptr ? category : "";
    std::string before[2];
    if (found.xpg4) {
        before[0] = ']';
        before[0] += SEPARATOR;
        before[0] += rest;
        before[0] += SEPARATOR;
    } else {
        bool always = !reference.empty() || category != nullptr;
        for (int top = 0; top < 2; top++) {
            std::string &b = before[top];
            b = reference;
            if (top || !reference.empty())
                b += SEPARATOR;
            b += rest;
            if (top || always)
                b += SEPARATOR;
        }
    }
    for (int i = 0; i < 2; i++) {
        found.before[i].assign(before[i].size() + PAD, '\0');
        std::memcpy(found.before[i].data(), before[i].data(), before[i].size());
        found.before_length[i] = before[i].size();
    }
    found.known = true;
    *shown_e = std::move(found);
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
    out_char('@');
    if (e->loc.display_file != nullptr)
        out_padded(e->loc.display_file, e->loc.display_file_length);
    else if (e->loc.file_name != nullptr)
        out_padded(e->loc.file_name, e->loc.file_name_length);
    out_char(SEPARATOR);
    static const char error_text[PAD] = "Error", warning_text[PAD] = "Warning";
    if (e->severity != 0)
        out_padded(error_text, 5);
    else
        out_padded(warning_text, 7);
    out_char(SEPARATOR);
    entry *en = find_ENTRY(e->msg.entry_number);
    out_padded(en->name, shown_of(en)->name_length);
    out_char(SEPARATOR);
    if (e->loc.line != 0) {
        out_unsigned(e->loc.line - static_cast<unsigned>(e->loc.line_offset));
        out_char(SEPARATOR);
        static const char marker[] = "!!!!";
        show_line_insert(&e->loc, marker, sizeof marker - 1);
    } else {
        out_char(SEPARATOR);
        out_char(SEPARATOR);
    }
    LKF_RIG_message(e->msg.entry_number, e->msg.params);
    out_char('\n');
    in_format_param = 0;
    return e->severity != 0 ? 0 : 1;
}

} // namespace qvtrans
