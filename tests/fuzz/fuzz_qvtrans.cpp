// The translator's two readers: an error database and a raw error stream,
// the first two pieces of the input split at lines "%%"; a third piece is
// the source file f.c that records may show lines of. Whatever they hold,
// the translation ends normally or through fault with a message.
#include "fuzz_common.h"

#include "basics.h"
#include "database.h"
#include "input.h"
#include "output.h"

#include <unistd.h>

using namespace qvtrans;

namespace {

// An entry at an address no database of an input can have: the record
// writer keeps what it found out about the entries of the database it last
// wrote for, keyed by the address of its entries.
entry sentinel_entry;

void forget_written_entries()
{
    database = db{};
    database.ENTRIES.count = 1;
    database.ENTRIES.items = &sentinel_entry;
    in_format_param = 0;
    try {
        LKF_show_properties(&sentinel_entry, nullptr);
    } catch (const Fault &) {
    }
    out_flush();
    database = db{};
}

void close_source()
{
    if (!current_file_name.empty() && file != nullptr)
        std::fclose(file);
    file = nullptr;
    current_file_name.clear();
    current_line = 0;
    in_format_param = 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static FILE *sink = [] {
        // Source names in the stream are opened relative to here.
        if (chdir(fz::scratch().c_str()) != 0)
            std::abort();
        return std::fopen("/dev/null", "w");
    }();
    static const std::string dbfile = fz::path("t.db");
    static const std::string stream = fz::path("t.in");
    tot_out = sink;
    std::vector<std::string_view> parts =
        fz::split(std::string_view(reinterpret_cast<const char *>(data), size), "\n%%\n");
    fz::write_file(dbfile, parts[0]);
    fz::write_file(stream, parts.size() > 1 ? parts[1] : std::string_view());
    static const std::string source = fz::path("f.c");
    fz::write_file(source, parts.size() > 2 ? parts[2] : std::string_view());

    err_class_left = 0;
    err_class_free = nullptr;
    database = db{};
    FILE *d = std::fopen(dbfile.c_str(), "r");
    FILE *in = std::fopen(stream.c_str(), "r");
    if (d == nullptr || in == nullptr)
        std::abort();
    memory_keep(true);
    bool loaded = false;
    try {
        read_database(d);
        loaded = true;
    } catch (const Fault &) {
        if (dump_file != nullptr)
            std::fclose(dump_file);
        dump_file = nullptr;
    }
    memory_keep(false);
    if (loaded) {
        file_in = in;
        input_reset();
        try {
            error e;
            while (input_next_error(&e))
                LKF_tot(&e);
        } catch (const Fault &) {
        }
        out_flush();
    }
    std::fclose(in);
    file_in = nullptr;
    close_source();
    forget_written_entries();
    memory_release();
    return 0;
}
