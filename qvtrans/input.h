// The raw error stream: text lines are copied to the output, each record is
// read into an error.
#ifndef QVTRANS_INPUT_H
#define QVTRANS_INPUT_H

#include "basics.h"
#include "database.h"
#include "outbuf.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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

// Deeper nesting of messages is a fault rather than the end of the stack.
constexpr unsigned MAX_NESTING = 2000;
// A text line is copied through in pieces of this many characters.
constexpr unsigned TEXT_PIECE = 512;
// The input is read in blocks of this many bytes.
constexpr std::size_t IN_BLOCK = 1 << 16;

// Records are written as soon as they are read and then dropped, so their
// values come from one scratch arena that is emptied before each record: the
// memory of a long stream stays that of its largest record.
struct scratch_arena {
    static constexpr std::size_t BLOCK = 64 * 1024;
    std::vector<char *> blocks; // kept for reuse
    std::vector<char *> large;  // requests above BLOCK, freed on reset
    std::size_t block = 0;
    char *next = nullptr, *end = nullptr; // the free part of blocks[block]

    scratch_arena() = default;
    scratch_arena(const scratch_arena &) = delete;
    scratch_arena &operator=(const scratch_arena &) = delete;
    ~scratch_arena()
    {
        reset();
        for (char *p : blocks)
            std::free(p);
    }

    __attribute__((always_inline)) void *take(std::size_t size)
    {
        // Rounded to whole PAD bytes at least: the record writer copies
        // short strings in one piece of PAD bytes.
        constexpr std::size_t unit = alignof(std::max_align_t) > PAD ? alignof(std::max_align_t) : PAD;
        size = (size + unit - 1) & ~(unit - 1);
        if (static_cast<std::size_t>(end - next) < size)
            return take_slow(size);
        void *p = next;
        next += size;
        return p;
    }

    __attribute__((noinline)) void *take_slow(std::size_t size)
    {
        if (size > BLOCK) {
            large.reserve(large.size() + 1);
            large.push_back(static_cast<char *>(xmalloc(size)));
            return large.back();
        }
        if (next != nullptr)
            block++;
        if (block == blocks.size()) {
            blocks.reserve(blocks.size() + 1);
            blocks.push_back(static_cast<char *>(xmalloc(BLOCK)));
        }
        next = blocks[block];
        end = next + BLOCK;
        return take(size);
    }

    void reset()
    {
        for (char *p : large)
            std::free(p);
        large.clear();
        block = 0;
        next = blocks.empty() ? nullptr : blocks[0];
        end = blocks.empty() ? nullptr : blocks[0] + BLOCK;
    }
};

// The slack past a block of the input lets strings be searched and copied
// a word at a time without a check per byte; what lies there is never taken
// for input.
constexpr std::size_t IN_SLACK = 64;

// The raw error stream being read: from a file, or from text in memory,
// read strictly forward through a buffer of IN_BLOCK bytes with at most one
// character put back; and what reading its records needs.
struct Input {
    FILE *file = nullptr;   // null: the text below
    const char *name = "";  // for the message about a read error
    const char *text = nullptr;
    std::size_t text_left = 0;
    const db *model = nullptr; // the database its entries are looked up in
    char *buf = static_cast<char *>(xcalloc(IN_BLOCK + IN_SLACK, 1));
    std::size_t pos = 0, end = 0;
    unsigned long record_number = 0; // for messages about a malformed stream
    unsigned nesting = 0;
    scratch_arena scratch;
    std::string string_buffer;        // a string that runs over blocks
    std::vector<message> vector_stack; // of the vectors being read
    Input() = default;
    Input(const Input &) = delete;
    Input &operator=(const Input &) = delete;
    ~Input() { std::free(buf); }
};

// Forgets what was read ahead, for a caller that makes another stream the
// input after reading from one.
void input_reset(Input &in);

// Fills e with the next record and returns 1, or returns 0 at the end of the
// stream; text lines on the way are written to out. What e refers to stays
// valid until the next call.
int input_next_error(Input &in, OutBuf &out, error *e);

void RIG_in_error(Input &in, error *e);
void RIG_in_location(Input &in, location *l);
message RIG_in_message(Input &in);
param_value RIG_in_param(Input &in, unsigned code);
sig *RIG_find_signature(const db &d, unsigned entry_number);
unsigned RIG_param_type(list_of<param> *params, unsigned number);

char *in_string(Input &in);
unsigned in_unsigned(Input &in);
int in_int(Input &in);
message *in_message(Input &in);
vec_message in_vec_message(Input &in);

} // namespace qvtrans

#endif
