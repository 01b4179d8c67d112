#include "translator.h"

#include "basics.h"

#include <cstdio>

namespace qvtrans {

void load_database(Translator &t, FILE *stream, const char *name)
{
    t.loaded = false;
    forget_shown(t.writer);
    read_database(t.database, stream, name);
    t.loaded = true;
}

// The source file the records showed lines of is closed after each
// translation: the next may come after it changed.
static void close_source(Writer &w)
{
    if (!w.current_file_name.empty() && w.file != nullptr)
        std::fclose(w.file);
    w.file = nullptr;
    w.current_file_name.clear();
    w.current_line = 0;
    w.in_format_param = 0;
}

// The translation of t.in, whatever it reads from.
static int run(Translator &t, FILE *out)
{
    t.write_failed = false;
    t.out.failed = false;
    t.out.to = out;
    t.in.model = &t.database.model;
    t.writer.out = &t.out;
    t.writer.model = &t.database.model;
    input_reset(t.in);
    int status = 0;
    try {
        if (!t.loaded)
            fault("No database loaded");
        error e;
        while (input_next_error(t.in, t.out, &e))
            if (LKF_tot(t.writer, &e) == 0)
                status |= 1;
        out_flush(t.out);
    } catch (const Fault &f) {
        close_source(t.writer);
        // What was written before the fault comes before its banner; when
        // that cannot be written, that is the fault told.
        Fault told = f;
        try {
            out_flush(t.out);
        } catch (const Fault &g) {
            told = g;
        }
        t.write_failed = t.out.failed;
        t.in.file = nullptr;
        throw told;
    }
    close_source(t.writer);
    t.in.file = nullptr;
    return status;
}

int translate_file(Translator &t, FILE *input, const char *name, FILE *out)
{
    t.in.file = input;
    t.in.name = name;
    return run(t, out);
}

int translate_text(Translator &t, const char *text, std::size_t size, FILE *out)
{
    t.in.file = nullptr;
    t.in.name = "";
    t.in.text = text;
    t.in.text_left = size;
    int status = run(t, out);
    t.in.text = nullptr;
    t.in.text_left = 0;
    return status;
}

} // namespace qvtrans
