#include "database.h"

#include "basics.h"
#include "outbuf.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/stat.h>

namespace qvtrans {

db database;
FILE *dump_file;

unsigned err_class_left;
err_class_cell *err_class_free;

// Size of the database file when it is a regular file, else -1: a count or a
// length larger than what is left of the file means the file is truncated,
// and is refused before anything that large is allocated.
static long dump_size = -1;
// Where the number last read began, for messages about it.
static long number_at;

err_class_cell *gen_err_class(unsigned cells)
{
    if (cells == 0)
        cells = 1;
    if (cells > ERR_CLASS_BLOCK)
        return static_cast<err_class_cell *>(xcalloc(cells, sizeof(err_class_cell)));
    if (err_class_left < cells) {
        err_class_free = static_cast<err_class_cell *>(xcalloc(ERR_CLASS_BLOCK, sizeof(err_class_cell)));
        err_class_left = ERR_CLASS_BLOCK;
    }
    err_class_cell *p = err_class_free;
    err_class_free += cells;
    err_class_left -= cells;
    return p;
}

template <class T> static T *arena_new(unsigned long count = 1)
{
    static_assert(alignof(T) <= alignof(err_class_cell));
    unsigned long cells = (count * sizeof(T) + sizeof(err_class_cell) - 1) / sizeof(err_class_cell);
    if (cells > UINT_MAX)
        fault("Failed to allocate memory");
    return reinterpret_cast<T *>(gen_err_class(static_cast<unsigned>(cells)));
}

// The position in dump_file, counted as it is read: asking the stream each
// time costs a system call, and numbers are many. -1 when the stream cannot
// tell (a pipe), as its ftell says.
static FILE *counted_file;
static const char *dump_name; // for the message about a read error
static long dump_offset;

static void count_from_here()
{
    counted_file = dump_file;
    dump_offset = std::ftell(dump_file);
}

static long dump_position()
{
    if (counted_file != dump_file)
        count_from_here();
    return dump_offset;
}

// At an end of the stream: a failed read is no end.
static void check_read_error()
{
    if (std::ferror(dump_file))
        faultf("Cannot read database file %s: %s", dump_name, std::strerror(errno));
}

static int next_byte()
{
    if (counted_file != dump_file)
        count_from_here();
    int c = getc_unlocked(dump_file);
    if (c == EOF)
        check_read_error();
    else if (dump_offset >= 0)
        dump_offset++;
    return c;
}

static void unread_byte(int c)
{
    if (std::ungetc(c, dump_file) != EOF && dump_offset >= 0)
        dump_offset--;
}

static void check_room(long n)
{
    if (dump_size >= 0 && n > dump_size - dump_position())
        faultf("Database file is truncated: %ld items or bytes announced at byte %ld", n,
               number_at);
}

static int skip_space()
{
    int c;
    do
        c = next_byte();
    while (c != EOF && std::isspace(c));
    return c;
}

// Reads the digits of a number whose first character is c; limit bounds the value.
static unsigned long read_digits(int c, unsigned long limit, const char *what)
{
    if (c == EOF)
        faultf("Database file ends where %s was expected", what);
    if (!std::isdigit(c))
        faultf("Database file: %s was expected at byte %ld", what, dump_position() - 1);
    unsigned long value = 0;
    for (; c != EOF && std::isdigit(c); c = next_byte()) {
        value = value * 10 + static_cast<unsigned long>(c - '0');
        if (value > limit)
            faultf("Database file: number out of range at byte %ld", number_at);
    }
    if (c != EOF)
        unread_byte(c);
    return value;
}

long READ_INTEGER()
{
    int c = skip_space();
    number_at = dump_position() - 1;
    bool negative = false;
    if (c == '-' || c == '+') {
        negative = c == '-';
        c = next_byte();
    }
    unsigned long limit = negative ? static_cast<unsigned long>(INT_MAX) + 1 : INT_MAX;
    unsigned long value = read_digits(c, limit, "a number");
    return negative ? -static_cast<long>(value) : static_cast<long>(value);
}

unsigned READ_unsigned()
{
    int c = skip_space();
    number_at = dump_position() - 1;
    return static_cast<unsigned>(read_digits(c, UINT_MAX, "an unsigned number"));
}

static unsigned read_count(const char *what)
{
    long n = READ_INTEGER();
    if (n < 0)
        faultf("Database file: negative %s at byte %ld", what, number_at);
    check_room(n);
    return static_cast<unsigned>(n);
}

char *READ_MYSTRING()
{
    unsigned n = read_count("string length");
    // Exactly one character separates the length from the text.
    if (next_byte() == EOF)
        fault("Database file ends inside a string");
    // Room past the end lets the record writer copy short strings in one
    // piece of PAD bytes.
    char *s = static_cast<char *>(xmalloc(n + 1UL + PAD));
    std::size_t got = std::fread(s, 1, n, dump_file);
    if (dump_offset >= 0)
        dump_offset += static_cast<long>(got);
    if (got != n) {
        check_read_error();
        fault("Database file ends inside a string");
    }
    s[n] = '\0';
    return s;
}

// Reads the list of X: markers other than 0, each followed by one X, then 0.
template <class T, class Reader> static list_of<T> *read_list(Reader read_item)
{
    list_of<T> *list = nullptr, *tail = nullptr;
    while (READ_INTEGER() != 0) {
        list_of<T> *node = arena_new<list_of<T>>();
        node->item = read_item();
        list = append_err_class_list(list, node, &tail);
    }
    return list;
}

static type READ_type()
{
    type t;
    t.name = READ_MYSTRING();
    t.number = READ_unsigned();
    return t;
}

static key_pair READ_key_pair()
{
    key_pair k;
    k.first = READ_MYSTRING();
    k.second = READ_MYSTRING();
    return k;
}

static unsigned lookup_type(const char *name);

static list_of<type> *READ_list_type()
{
    return read_list<type>(READ_type);
}

static list_of<key_pair> *READ_list_key_pair()
{
    return read_list<key_pair>(READ_key_pair);
}

static param READ_param()
{
    param p;
    p.type_name = READ_MYSTRING();
    p.name = READ_MYSTRING();
    p.number = READ_unsigned();
    p.code = lookup_type(p.type_name);
    return p;
}

static param *READ_ptr_param()
{
    if (READ_INTEGER() == 0)
        return nullptr;
    param *p = arena_new<param>();
    *p = READ_param();
    return p;
}

static list_of<param> *READ_list_param()
{
    return read_list<param>(READ_param);
}

static sig *READ_ptr_sig()
{
    if (READ_INTEGER() == 0)
        return nullptr;
    sig *s = arena_new<sig>();
    s->count = READ_unsigned();
    s->params = READ_list_param();
    s->codes = nullptr;
    return s;
}

static field *READ_field()
{
    if (READ_INTEGER() != 1)
        return nullptr;
    long kind = READ_INTEGER();
    if (kind != FIELD_PARAM && kind != FIELD_TEXT)
        return nullptr;
    field *f = arena_new<field>();
    f->kind = static_cast<int>(kind);
    if (kind == FIELD_PARAM)
        f->par = READ_ptr_param();
    else {
        f->text = READ_MYSTRING();
        f->text_len = static_cast<unsigned>(std::strlen(f->text));
    }
    return f;
}

static list_of<field *> *READ_list_field()
{
    return read_list<field *>(READ_field);
}

static key READ_key()
{
    key k;
    k.name = READ_MYSTRING();
    k.number = READ_unsigned();
    k.format = READ_list_field();
    return k;
}

static list_of<key> *READ_list_key()
{
    return read_list<key>(READ_key);
}

static list_of<char *> *READ_list_CharPtr()
{
    return read_list<char *>(READ_MYSTRING);
}

static vec_of<unsigned> READ_vec_unsigned()
{
    vec_of<unsigned> v;
    v.count = read_count("vector count");
    v.items = arena_new<unsigned>(v.count ? v.count : 1);
    for (unsigned i = 0; i < v.count; i++)
        v.items[i] = READ_unsigned();
    return v;
}

static void READ_entry(entry *e)
{
    e->name = READ_MYSTRING();
    e->alt_name = READ_MYSTRING();
    e->number = READ_unsigned();
    e->usage = READ_MYSTRING();
    e->prop_names = READ_list_CharPtr();
    e->prop_flags = READ_vec_unsigned();
    e->signature = READ_ptr_sig();
    e->keys = READ_list_key();
}

static vec_of<entry> READ_vec_entry()
{
    vec_of<entry> v;
    v.count = read_count("vector count");
    v.items = arena_new<entry>(v.count ? v.count : 1);
    for (unsigned i = 0; i < v.count; i++)
        READ_entry(&v.items[i]);
    return v;
}

static void READ_db(db *d)
{
    d->RIG = READ_MYSTRING();
    d->comp_out = READ_MYSTRING();
    d->from_comp = READ_MYSTRING();
    d->from_db = READ_MYSTRING();
    d->TYPES = READ_list_type();
    d->PROPERTIES = READ_list_CharPtr();
    d->USAGES = READ_list_CharPtr();
    d->KEY_NAMES = READ_list_key_pair();
    d->ENTRIES = READ_vec_entry();
}

// Each raw error looks its parameters' types up by number: do it once here.
static void index_signature(sig *s)
{
    unsigned listed = 0;
    for (list_of<param> *p = s->params; p != nullptr && listed < s->count; p = p->next)
        listed++;
    if (listed < s->count)
        return;
    s->codes = arena_new<unsigned>(s->count);
    for (unsigned i = 0; i < s->count; i++)
        s->codes[i] = NO_PARAM;
    for (list_of<param> *p = s->params; p != nullptr; p = p->next)
        if (p->item.number < s->count && s->codes[p->item.number] == NO_PARAM)
            s->codes[p->item.number] = p->item.code;
}

void read_database(FILE *stream, const char *name)
{
    dump_name = name;
    dump_file = stream;
    counted_file = nullptr; // a new stream may have an old one's address
    struct stat st;
    dump_size = fstat(fileno(stream), &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : -1;
    READ_db(&database);
    for (unsigned i = 0; i < database.ENTRIES.count; i++)
        if (database.ENTRIES.items[i].signature != nullptr)
            index_signature(database.ENTRIES.items[i].signature);
    std::fclose(stream);
    dump_file = nullptr;
}

void index_entries_fault()
{
    fault("ENTRY index too large");
}

static const struct {
    const char *name;
    unsigned code;
} type_table[] = {
    {"upb", T_upb}, {"hash", T_hash}, {"identifier", T_hash}, {"type", T_type},
    {"c_ptr", T_c_ptr}, {"typequal", T_typequal}, {"exp", T_exp}, {"MESSAGE", T_MESSAGE},
    {"STRING", T_STRING}, {"nat", T_nat}, {"token", T_token}, {"f_pars", T_f_pars},
    {"ti_app", T_ti_app}, {"range", T_range}, {"op", T_op}, {"unsigned_int", T_unsigned_int},
    {"stat_nm", T_stat_nm}, {"integer", T_integer}, {"storage", T_storage},
    {"sue_type", T_sue_type}, {"pp_d", T_pp_d}, {"file_p", T_file_p},
    {"character", T_character}, {"s_type", T_s_type}, {"IMESSAGE", T_IMESSAGE},
    {"tk_pars", T_tk_pars}, {"sort", T_sort}, {"file_p_set", T_file_p_set},
};

static unsigned lookup_type(const char *name)
{
    for (const auto &t : type_table)
        if (std::strcmp(name, t.name) == 0)
            return t.code;
    return 0;
}

unsigned type_to_unsigned(const char *name)
{
    unsigned code = lookup_type(name);
    if (code == 0)
        fault("type not recognised");
    return code;
}

unsigned param_code(const param *p)
{
    if (p->code == 0)
        fault("type not recognised");
    return p->code;
}

const char *type_name_of(unsigned code)
{
    for (const auto &t : type_table)
        if (t.code == code)
            return t.name;
    return "?";
}

unsigned find_param_type(list_of<param> *params, unsigned number)
{
    for (; params != nullptr; params = params->next)
        if (params->item.number == number)
            return param_code(&params->item);
    fault("find_param_type");
}

list_of<field *> *find_format(list_of<key> *keys, unsigned number)
{
    for (; keys != nullptr; keys = keys->next)
        if (keys->item.number == number)
            return keys->item.format;
    faultf("key %u not found", number);
}

const char *find_key_text(entry *e, unsigned number)
{
    list_of<field *> *format = find_format(e->keys, number);
    if (format == nullptr || format->item == nullptr || format->item->kind != FIELD_TEXT)
        faultf("error in database: key %u of entry %s does not begin with text", number, e->name);
    return format->item->text;
}

unsigned index_props(const vec_of<unsigned> *props, unsigned slot)
{
    if (slot >= props->count)
        fault("ENTRY index too large");
    return props->items[slot];
}

bool is_ANSI(entry *e) { return index_props(&e->prop_flags, PROP_ANSI) != 0; }
bool is_TOKEN(entry *e) { return index_props(&e->prop_flags, PROP_TOKEN) != 0; }
bool is_IMPLEMENTATION(entry *e) { return index_props(&e->prop_flags, PROP_IMPLEMENTATION) != 0; }
bool is_portability(entry *e) { return index_props(&e->prop_flags, PROP_portability) != 0; }
bool is_SYNTAX(entry *e) { return index_props(&e->prop_flags, PROP_SYNTAX) != 0; }
bool is_XPG4(entry *e) { return index_props(&e->prop_flags, PROP_XPG4) != 0; }

} // namespace qvtrans
