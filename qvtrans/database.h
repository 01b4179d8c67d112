// The error database: its file encoding, the in-memory model, the arena it is
// allocated from, the look-ups and the property tests.
#ifndef QVTRANS_DATABASE_H
#define QVTRANS_DATABASE_H

#include <cstdio>
#include <vector>

namespace qvtrans {

// A singly linked list in file order; the item of a list of fields may be
// null, since a field can be absent.
template <class T> struct list_of {
    T item;
    list_of *next;
};

// A count and a contiguous array.
template <class T> struct vec_of {
    unsigned count;
    T *items;
};

struct type {
    char *name;
    unsigned number;
};

struct key_pair {
    char *first;
    char *second;
};

struct param {
    char *type_name;
    char *name;
    unsigned number; // position among the message's values, from 0
    unsigned code;   // type_name's code, found once at load; 0 when not recognised
};

struct sig {
    unsigned count;
    list_of<param> *params;
    // The code of each parameter number below count, as find_param_type
    // gives it, found once at load: 0 for a type not recognised, NO_PARAM for
    // a number the list lacks. Null when the list is shorter than count.
    unsigned *codes;
};
constexpr unsigned NO_PARAM = ~0U;

enum field_kind { FIELD_PARAM = 0, FIELD_TEXT = 1 };

struct field {
    int kind;
    param *par;  // FIELD_PARAM; null when the reference's param is absent
    char *text;  // FIELD_TEXT
    unsigned text_len;
};

struct key {
    char *name;
    unsigned number;
    list_of<field *> *format;
};

struct entry {
    char *name;
    char *alt_name;
    unsigned number;
    char *usage;
    list_of<char *> *prop_names;
    vec_of<unsigned> prop_flags;
    sig *signature; // null when absent
    list_of<key> *keys;
};

struct db {
    char *RIG;
    char *comp_out;
    char *from_comp;
    char *from_db;
    list_of<type> *TYPES;
    list_of<char *> *PROPERTIES;
    list_of<char *> *USAGES;
    list_of<key_pair> *KEY_NAMES;
    vec_of<entry> ENTRIES;
};

// Parameter type codes.
enum {
    T_upb = 1, T_hash, T_type, T_c_ptr, T_typequal, T_exp, T_MESSAGE, T_STRING, T_nat,
    T_token, T_f_pars, T_ti_app, T_range, T_op, T_unsigned_int, T_stat_nm, T_integer,
    T_storage, T_sue_type, T_pp_d, T_file_p, T_character, T_s_type, T_IMESSAGE,
    T_tk_pars, T_sort, T_file_p_set,
    T_LAST = T_file_p_set
};

// Keys with fixed roles.
enum { KEY_ANSI = 1, KEY_XPG4 = 6, KEY_MESSAGE = 7 };

// Property slots in prop_flags.
enum { PROP_ANSI, PROP_TOKEN, PROP_IMPLEMENTATION, PROP_portability, PROP_SYNTAX, PROP_XPG4 };

// The arena: a cell holds one pointer or one unsigned number.
union err_class_cell {
    void *pointer;
    unsigned number;
};
constexpr unsigned ERR_CLASS_BLOCK = 1500;

// A loaded database: the model and every block of memory it lies in, its
// arena's among them, given back with it.
struct Database {
    db model{};
    std::vector<void *> blocks;
    unsigned arena_left = 0;             // cells left in the arena's block
    err_class_cell *arena_free = nullptr; // the first of them
    Database() = default;
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;
    ~Database();
    // Drops the model and gives its memory back.
    void release();
    // Takes p, a block of the model (room for it in blocks was reserved).
    void *keep(void *p);
};

// Reads one db from the stream into d, dropping what d held, and closes the
// stream. name is the stream's, for the message about a read error. A fault
// leaves d empty.
void read_database(Database &d, FILE *stream, const char *name = "");

// The entry at position number of ENTRIES; a number past the end is a
// fault. Inline: every raw error and every nested message looks one up.
[[noreturn]] void index_entries_fault();
inline entry *find_ENTRY(const db &d, unsigned number)
{
    if (number >= d.ENTRIES.count)
        index_entries_fault();
    return &d.ENTRIES.items[number];
}
inline sig *find_signature(entry *e)
{
    return e->signature;
}
unsigned find_param_type(list_of<param> *params, unsigned number);
unsigned type_to_unsigned(const char *name);
// The code of a param's type_name, as type_to_unsigned gives it.
unsigned param_code(const param *p);
// The name of a type code (the first of the names that share it).
const char *type_name_of(unsigned code);
list_of<field *> *find_format(list_of<key> *keys, unsigned number);
const char *find_key_text(entry *e, unsigned number);
unsigned index_props(const vec_of<unsigned> *props, unsigned slot);

bool is_ANSI(entry *e);
bool is_TOKEN(entry *e);
bool is_IMPLEMENTATION(entry *e);
bool is_portability(entry *e);
bool is_SYNTAX(entry *e);
bool is_XPG4(entry *e);

// cells cells of d's arena, zeroed.
err_class_cell *gen_err_class(Database &d, unsigned cells);

// Links node after the last node of list (tail names it) and returns the list.
template <class T>
list_of<T> *append_err_class_list(list_of<T> *list, list_of<T> *node, list_of<T> **tail)
{
    node->next = nullptr;
    if (list == nullptr) {
        *tail = node;
        return node;
    }
    (*tail)->next = node;
    *tail = node;
    return list;
}

} // namespace qvtrans

#endif
