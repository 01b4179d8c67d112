// The raw error stream: text lines are copied to the output, each record is
// read into an error.
#ifndef QVTRANS_INPUT_H
#define QVTRANS_INPUT_H

#include "basics.h"
#include "database.h"

#include <cstddef>
#include <cstdio>

namespace qvtrans {

struct param_value;

struct message {
    unsigned entry_number;
    param_value *params; // one per parameter of the signature; null when it has none
};

struct vec_message {
    unsigned count;
    message *items; // null when count is 0
};

// One parameter value; which members hold it depends on the type code it was
// read with (the record writer shows it only as a type of the same kind).
// Strings lie in the reader's arena, which can be read for PAD bytes from
// each (see out_padded).
struct param_value {
    unsigned code;
    union {
        unsigned u; // upb, unsigned_int; the flag of IMESSAGE
        int i;      // integer
    };
    union {
        char *s;    // the string types and ti_app's string; null when absent
        message *m; // typequal, exp, MESSAGE, stat_nm, storage, sue_type, IMESSAGE
    };
    std::size_t length; // of s
    vec_message v;      // type, nat, f_pars, range, s_type, tk_pars, ti_app
};

struct location {
    char *file_name; // null when absent
    unsigned line;   // 0: no source position
    unsigned column;
    char *display_file; // null when absent
    int line_offset;
    // Of the two names, as read: the record writer does not count them again.
    std::size_t file_name_length, display_file_length;
};

struct error {
    unsigned severity; // 0 warning, else error
    location loc;
    message msg;
};

// Deeper nesting of messages stops the program rather than the stack.
constexpr unsigned MAX_NESTING = 2000;
// A text line is copied through in pieces of this many characters.
constexpr unsigned TEXT_PIECE = 512;
// file_in is read in blocks of this many bytes.
constexpr std::size_t IN_BLOCK = 1 << 16;

extern FILE *file_in;
// Its name, for the message about a read error.
extern const char *file_in_name;

// Forgets what was read ahead from file_in, for a caller that makes another
// stream file_in after reading from one.
void input_reset();

// Fills e with the next record and returns 1, or returns 0 at the end of the
// stream; text lines on the way are written to tot_out. What e refers to
// stays valid until the next call.
int input_next_error(error *e);

void RIG_in_error(error *e);
void RIG_in_location(location *l);
message RIG_in_message();
param_value RIG_in_param(unsigned code);
sig *RIG_find_signature(unsigned entry_number);
unsigned RIG_param_type(list_of<param> *params, unsigned number);

char *in_string();
unsigned in_unsigned();
int in_int();
message *in_message();
vec_message in_vec_message();

} // namespace qvtrans

#endif
