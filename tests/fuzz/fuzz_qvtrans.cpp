// The translator's two readers: an error database and a raw error stream,
// the first two pieces of the input split at lines "%%"; a third piece is
// the source file f.c that records may show lines of. Whatever they hold,
// the translation ends normally or through fault with a message.
#include "fuzz_common.h"

#include "basics.h"
#include "translator.h"

#include <unistd.h>

using namespace qvtrans;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static FILE *sink = [] {
        // Source names in the stream are opened relative to here.
        if (chdir(fz::scratch().c_str()) != 0)
            std::abort();
        return std::fopen("/dev/null", "w");
    }();
    static const std::string dbfile = fz::path("t.db");
    std::vector<std::string_view> parts =
        fz::split(std::string_view(reinterpret_cast<const char *>(data), size), "\n%%\n");
    fz::write_file(dbfile, parts[0]);
    std::string_view stream = parts.size() > 1 ? parts[1] : std::string_view();
    static const std::string source = fz::path("f.c");
    fz::write_file(source, parts.size() > 2 ? parts[2] : std::string_view());

    // A handle per input: what one translation leaves cannot sway the next.
    Translator t;
    FILE *d = std::fopen(dbfile.c_str(), "r");
    if (d == nullptr)
        std::abort();
    try {
        load_database(t, d, dbfile.c_str());
        translate_text(t, stream.data(), stream.size(), sink);
    } catch (const Fault &) {
    }
    return 0;
}
