// A file array that may be damaged anywhere: opening it fails with a
// message or succeeds, and every read then answers a value, an empty result
// or a message, reading only inside the file.
#include "fuzz_common.h"
#include "interp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Tcl_Interp *in = fz::interp();
    static const std::string file = fz::path("f.mph");
    std::string_view bytes(reinterpret_cast<const char *>(data), size);
    fz::write_file(file, bytes);

    if (fz::call(in, {"open_file_array", file}) != TCL_OK)
        return 0;
    std::string id = fz::result(in);
    // The keys the seeds were built with, and a few taken from the input.
    std::vector<std::string> keys = {"", "a", "b", "c", "alpha", "beta", "gamma", "key",
                                     "k1", "k2", "k10", "x", "long key with blanks"};
    for (std::size_t at = 0; at + 4 <= bytes.size() && at < 64; at += 16)
        keys.emplace_back(bytes.substr(at, 1 + static_cast<unsigned char>(bytes[at]) % 4));
    for (const std::string &k : keys)
        fz::call(in, {"read_file_array", id, k});
    if (fz::call(in, {"close_file_array", id}) != TCL_OK)
        std::abort(); // an array that opened must close
    return 0;
}
