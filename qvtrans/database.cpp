#include "database.h"

#include "basics.h"
#include "outbuf.h"

#include <cstdlib>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/stat.h>

namespace qvtrans {

Database::~Database()
{
    release();
}

void Database::release()
{
    for (void *p : blocks)
        std::free(p);
    blocks.clear();
    blocks.shrink_to_fit();
    model = db{};
    arena_left = 0;
    arena_free = nullptr;
}

void *Database::keep(void *p)
{
    blocks.push_back(p);
    return p;
}

err_class_cell *gen_err_class(Database &d, unsigned cells)
{
    if (cells == 0)
        cells = 1;
    if (cells > ERR_CLASS_BLOCK) {
        d.blocks.reserve(d.blocks.size() + 1);
        return static_cast<err_class_cell *>(d.keep(xcalloc(cells, sizeof(err_class_cell))));
    }
    if (d.arena_left < cells) {
        d.blocks.reserve(d.blocks.size() + 1);
        d.arena_free = static_cast<err_class_cell *>(d.keep(xcalloc(ERR_CLASS_BLOCK, sizeof(err_class_cell))));
        d.arena_left = ERR_CLASS_BLOCK;
    }
    err_class_cell *p = d.arena_free;
    d.arena_free += cells;
    d.arena_left -= cells;
    return p;
}

namespace {
// What reading one database file needs besides the database it fills.
struct loader {
    Database &d;
    FILE *f;
    const char *name; // for the message about a read error
    // Size of the file when it is a regular file, else -1: a count or a
    // length larger than what is left of the file means the file is
    // truncated, and is refused before anything that large is allocated.
    long size;
    // Where the number last read began, for messages about it.
    long number_at = 0;
    // The position in f, counted as it is read: asking the stream each time
    // costs a system call, and numbers are many. -1 when the stream cannot
    // tell (a pipe), as its ftell says.
    long offset;
};
} // namespace

template <class T> static T *arena_new(loader &l, unsigned long count = 1)
{
    static_assert(alignof(T) <= alignof(err_class_cell));
    unsigned long cells = (count * sizeof(T) + sizeof(err_class_cell) - 1) / sizeof(err_class_cell);
    if (cells > UINT_MAX)
        fault("Failed to allocate memory");
    return reinterpret_cast<T *>(gen_err_class(l.d, static_cast<unsigned>(cells)));
}

// At an end of the stream: a failed read is no end.
static void check_read_error(loader &l)
{
    if (std::ferror(l.f))
        faultf("Cannot read database file %s: %s", l.name, std::strerror(errno));
}

static int next_byte(loader &l)
{
    int c = getc_unlocked(l.f);
    if (c == EOF)
        check_read_error(l);
    else if (l.offset >= 0)
        l.offset++;
    return c;
}

static void unread_byte(loader &l, int c)
{
    if (std::ungetc(c, l.f) != EOF && l.offset >= 0)
        l.offset--;
}

static void check_room(loader &l, long n)
{
    if (l.size >= 0 && n > l.size - l.offset)
        faultf("Database file is truncated: %ld items or bytes announced at byte %ld", n,
               l.number_at);
}

static int skip_space(loader &l)
{
    int c;
    do
        c = next_byte(l);
    while (c != EOF && std::isspace(c));
    return c;
}

// Reads the digits of a number whose first character is c; limit bounds the value.
static unsigned long read_digits(loader &l, int c, unsigned long limit, const char *what)
{
    if (c == EOF)
        faultf("Database file ends where %s was expected", what);
    if (!std::isdigit(c))
        faultf("Database file: %s was expected at byte %ld", what, l.offset - 1);
    unsigned long value = 0;
    for (; c != EOF && std::isdigit(c); c = next_byte(l)) {
        value = value * 10 + static_cast<unsigned long>(c - '0');
        if (value > limit)
            faultf("Database file: number out of range at byte %ld", l.number_at);
    }
    if (c != EOF)
        unread_byte(l, c);
    return value;
}

static long READ_INTEGER(loader &l)
{
    int c = skip_space(l);
    l.number_at = l.offset - 1;
    bool negative = false;
    if (c == '-' || c == '+') {
        negative = c == '-';
        c = next_byte(l);
    }
    unsigned long limit = negative ? static_cast<unsigned long>(INT_MAX) + 1 : INT_MAX;
    unsigned long value = read_digits(l, c, limit, "a number");
    return negative ? -static_cast<long>(value) : static_cast<long>(value);
}

static unsigned READ_unsigned(loader &l)
{
    int c = skip_space(l);
    l.number_at = l.offset - 1;
    return static_cast<unsigned>(read_digits(l, c, UINT_MAX, "an unsigned number"));
}

static unsigned read_count(loader &l, const char *what)
{
    long n = READ_INTEGER(l);
    if (n < 0)
        faultf("Database file: negative %s at byte %ld", what, l.number_at);
    check_room(l, n);
    return static_cast<unsigned>(n);
}

static char *READ_MYSTRING(loader &l)
{
    unsigned n = read_count(l, "string length");
    // Exactly one character separates the length from the text.
    if (next_byte(l) == EOF)
        fault("Database file ends inside a string");
    // Room past the end lets the record writer copy short strings in one
    // piece of PAD bytes.
    l.d.blocks.reserve(l.d.blocks.size() + 1);
    char *s = static_cast<char *>(l.d.keep(xmalloc(n + 1UL + PAD)));
    std::size_t got = std::fread(s, 1, n, l.f);
    if (l.offset >= 0)
        l.offset += static_cast<long>(got);
    if (got != n) {
        check_read_error(l);
        fault("Database file ends inside a string");
    }
    s[n] = '\0';
    return s;
}

// Reads the list of X: markers other than 0, each followed by one X, then 0.
template <class T, class Reader> static list_of<T> *read_list(loader &l, Reader read_item)
{
    list_of<T> *list = nullptr, *tail = nullptr;
    while (READ_INTEGER(l) != 0) {
        list_of<T> *node = arena_new<list_of<T>>(l);
        node->item = read_item(l);
        list = append_err_class_list(list, node, &tail);
    }
    return list;
}

static type READ_type(loader &l)
{
    type t;
    t.name = READ_MYSTRING(l);
    t.number = READ_unsigned(l);
    return t;
}

static key_pair READ_key_pair(loader &l)
{
    key_pair k;
    k.first = READ_MYSTRING(l);
    k.second = READ_MYSTRING(l);
    return k;
}

static unsigned lookup_type(const char *name);

static list_of<type> *READ_list_type(loader &l)
{
    return read_list<type>(l, READ_type);
}

static list_of<key_pair> *READ_list_key_pair(loader &l)
{
    return read_list<key_pair>(l, READ_key_pair);
}

static param READ_param(loader &l)
{
    param p;
    p.type_name = READ_MYSTRING(l);
    p.name = READ_MYSTRING(l);
    p.number = READ_unsigned(l);
    p.code = lookup_type(p.type_name);
    return p;
}

static param *READ_ptr_param(loader &l)
{
    if (READ_INTEGER(l) == 0)
        return nullptr;
    param *p = arena_new<param>(l);
    *p = READ_param(l);
    return p;
}

static list_of<param> *READ_list_param(loader &l)
{
    return read_list<param>(l, READ_param);
}

static sig *READ_ptr_sig(loader &l)
{
    if (READ_INTEGER(l) == 0)
        return nullptr;
    sig *s = arena_new<sig>(l);
    s->count = READ_unsigned(l);
    s->params = READ_list_param(l);
    s->codes = nullptr;
    return s;
}

static field *READ_field(loader &l)
{
    if (READ_INTEGER(l) != 1)
        return nullptr;
    long kind = READ_INTEGER(l);
    if (kind != FIELD_PARAM && kind != FIELD_TEXT)
        return nullptr;
    field *f = arena_new<field>(l);
    f->kind = static_cast<int>(kind);
    if (kind == FIELD_PARAM)
        f->par = READ_ptr_param(l);
    else {
        f->text = READ_MYSTRING(l);
        f->text_len = static_cast<unsigned>(std::strlen(f->text));
    }
    return f;
}

static list_of<field *> *READ_list_field(loader &l)
{
    return read_list<field *>(l, READ_field);
}

static key READ_key(loader &l)
{
    key k;
    k.name = READ_MYSTRING(l);
    k.number = READ_unsigned(l);
    k.format = READ_list_field(l);
    return k;
}

static list_of<key> *READ_list_key(loader &l)
{
    return read_list<key>(l, READ_key);
}

static list_of<char *> *READ_list_CharPtr(loader &l)
{
    return read_list<char *>(l, READ_MYSTRING);
}

static vec_of<unsigned> READ_vec_unsigned(loader &l)
{
    vec_of<unsigned> v;
    v.count = read_count(l, "vector count");
    v.items = arena_new<unsigned>(l, v.count ? v.count : 1);
    for (unsigned i = 0; i < v.count; i++)
        v.items[i] = READ_unsigned(l);
    return v;
}

static void READ_entry(loader &l, entry *e)
{
    e->name = READ_MYSTRING(l);
    e->alt_name = READ_MYSTRING(l);
    e->number = READ_unsigned(l);
    e->usage = READ_MYSTRING(l);
    e->prop_names = READ_list_CharPtr(l);
    e->prop_flags = READ_vec_unsigned(l);
    e->signature = READ_ptr_sig(l);
    e->keys = READ_list_key(l);
}

static vec_of<entry> READ_vec_entry(loader &l)
{
    vec_of<entry> v;
    v.count = read_count(l, "vector count");
    v.items = arena_new<entry>(l, v.count ? v.count : 1);
    for (unsigned i = 0; i < v.count; i++)
        READ_entry(l, &v.items[i]);
    return v;
}

static void READ_db(loader &l, db *d)
{
    d->RIG = READ_MYSTRING(l);
    d->comp_out = READ_MYSTRING(l);
    d->from_comp = READ_MYSTRING(l);
    d->from_db = READ_MYSTRING(l);
    d->TYPES = READ_list_type(l);
    d->PROPERTIES = READ_list_CharPtr(l);
    d->USAGES = READ_list_CharPtr(l);
    d->KEY_NAMES = READ_list_key_pair(l);
    d->ENTRIES = READ_vec_entry(l);
}

// Each raw error looks its parameters' types up by number: do it once here.
static void index_signature(loader &l, sig *s)
{
    unsigned listed = 0;
    for (list_of<param> *p = s->params; p != nullptr && listed < s->count; p = p->next)
        listed++;
    if (listed < s->count)
        return;
    s->codes = arena_new<unsigned>(l, s->count);
    for (unsigned i = 0; i < s->count; i++)
        s->codes[i] = NO_PARAM;
    for (list_of<param> *p = s->params; p != nullptr; p = p->next)
        if (p->item.number < s->count && s->codes[p->item.number] == NO_PARAM)
            s->codes[p->item.number] = p->item.code;
}

void read_database(Database &d, FILE *stream, const char *name)
{
    d.release();
    struct stat st;
    long size = fstat(fileno(stream), &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : -1;
    loader l{d, stream, name, size, 0, std::ftell(stream)};
    try {
        READ_db(l, &d.model);
        for (unsigned i = 0; i < d.model.ENTRIES.count; i++)
            if (d.model.ENTRIES.items[i].signature != nullptr)
                index_signature(l, d.model.ENTRIES.items[i].signature);
    } catch (const Fault &) {
        std::fclose(stream);
        d.release();
        throw;
    }
    std::fclose(stream);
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
