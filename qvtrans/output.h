// The record writer: one error record per error, with the source line, the
// reference, the category and the expanded message.
#ifndef QVTRANS_OUTPUT_H
#define QVTRANS_OUTPUT_H

#include "database.h"
#include "input.h"

#include <string>

namespace qvtrans {

// The source line buffer holds this many characters.
constexpr unsigned BUFF_SIZE = 512;

// Source-file state.
extern std::string current_file_name; // empty: no file open
extern FILE *file;
extern unsigned current_line;
extern char buff[BUFF_SIZE + 1 + PAD]; // PAD: see out_padded
extern unsigned buff_end;
extern const char *eof_buff;

// Nesting depth of parameter expansions around the text being written.
extern unsigned in_format_param;

// Writes one record; 0 when it was an error, 1 when it was a warning.
int LKF_tot(const error *e);

void LKF_RIG_message(unsigned entry_number, const param_value *params);
void LKF_show_properties(entry *e, const param_value *params);
void LKF_show_key(entry *e, unsigned key_number, const param_value *params);
void LKF_RIG_param(const param_value *value, unsigned code);
void LKF_vec_message(const vec_message *v);
void LKF_ANSI(const char *section);

using text_writer = void (*)(const char *text, std::size_t length);
using param_writer = void (*)(const param_value *value, unsigned code);
// Expands format; params holds count values.
void substitute_params(list_of<field *> *format, text_writer write_text, param_writer write_param,
                       const param_value *params, unsigned count, const entry *e);
void orig_format_text(const char *text, std::size_t length);
void LKF_format_param(const param_value *value, unsigned code);

void LKF_show_line_insert(const location *l, const char *marker);
void open_file(const char *name);
void close_file();
int read_buff();
void find_line(unsigned n);

} // namespace qvtrans

#endif
