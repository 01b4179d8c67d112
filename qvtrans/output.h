// The record writer: one error record per error, with the source line, the
// reference, the category and the expanded message.
#ifndef QVTRANS_OUTPUT_H
#define QVTRANS_OUTPUT_H

#include "database.h"
#include "input.h"
#include "outbuf.h"

#include <string>
#include <vector>

namespace qvtrans {

// The source line buffer holds this many characters.
constexpr unsigned BUFF_SIZE = 512;

// What an entry's properties make LKF_show_properties write, found the first
// time the entry is shown, so that later records skip the look-ups. Kept
// beside the database, which stays as it was loaded.
//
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

// The record writer: where it writes, the database it shows entries of, the
// source file it shows lines of and what it keeps of the entries shown.
struct Writer {
    OutBuf *out = nullptr;
    const db *model = nullptr;
    std::string current_file_name; // empty: no file open
    FILE *file = nullptr;
    unsigned current_line = 0;
    char buff[BUFF_SIZE + 1 + PAD] = {}; // PAD: see out_padded
    unsigned buff_end = 0;
    const char *eof_buff = "<end of file>";
    // True while the open file has not been read from: positioning on a
    // line then needs no reopening.
    bool file_fresh = false;
    // Nesting depth of parameter expansions around the text being written.
    unsigned in_format_param = 0;
    std::vector<shown_entry> shown;
    std::vector<shown_store> shown_stores;
    const entry *shown_for = nullptr; // the ENTRIES that shown describes
};

// Forgets what was kept of the entries shown, for a database loaded anew.
void forget_shown(Writer &w);

// Writes one record; 0 when it was an error, 1 when it was a warning.
int LKF_tot(Writer &w, const error *e);

void LKF_RIG_message(Writer &w, unsigned entry_number, const param_value *params);
void LKF_show_properties(Writer &w, entry *e, const param_value *params);
void LKF_show_key(Writer &w, entry *e, unsigned key_number, const param_value *params);
void LKF_RIG_param(Writer &w, const param_value *value, unsigned code);
void LKF_vec_message(Writer &w, const vec_message *v);
void LKF_ANSI(Writer &w, const char *section);

void orig_format_text(Writer &w, const char *text, std::size_t length);
void LKF_format_param(Writer &w, const param_value *value, unsigned code);

void LKF_show_line_insert(Writer &w, const location *l, const char *marker);
void open_file(Writer &w, const char *name);
void close_file(Writer &w);
int read_buff(Writer &w);
void find_line(Writer &w, unsigned n);

} // namespace qvtrans

#endif
