#include "translator.h"

#include "basics.h"
#include "database.h"
#include "input.h"
#include "output.h"

#include <cstdio>

namespace qvtrans {

void load_database(Translator &t, FILE *stream, const char *name)
{
    t.loaded = false;
    read_database(stream, name);
    t.loaded = true;
}

// The source file the records showed lines of is closed after each
// translation: the next may come after it changed.
static void close_source()
{
    if (!current_file_name.empty() && file != nullptr)
        std::fclose(file);
    file = nullptr;
    current_file_name.clear();
    current_line = 0;
    in_format_param = 0;
}

int translate_file(Translator &t, FILE *input, const char *name, FILE *out)
{
    t.write_failed = false;
    out_failed = false;
    tot_out = out;
    file_in = input;
    file_in_name = name;
    input_reset();
    int status = 0;
    try {
        if (!t.loaded)
            fault("No database loaded");
        error e;
        while (input_next_error(&e))
            if (LKF_tot(&e) == 0)
                status |= 1;
        out_flush();
    } catch (const Fault &) {
        t.write_failed = out_failed;
        close_source();
        file_in = nullptr;
        throw;
    }
    close_source();
    file_in = nullptr;
    return status;
}

int translate_text(Translator &t, const char *text, std::size_t size, FILE *out)
{
    if (size == 0) {
        t.write_failed = false;
        return 0;
    }
    FILE *input = fmemopen(const_cast<char *>(text), size, "r");
    if (input == nullptr)
        fault("Failed to allocate memory");
    try {
        int status = translate_file(t, input, "", out);
        std::fclose(input);
        return status;
    } catch (const Fault &) {
        std::fclose(input);
        throw;
    }
}

} // namespace qvtrans
