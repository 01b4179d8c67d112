// The symbol-file loader over any file, then every query over what it
// loaded: the answers must hold whatever the lines were. The file is loaded
// twice: alone, read line by line as it is filed, and beside an empty file,
// split ahead by the loader's workers; both loads must end alike and give
// the file the same statistics and each identifier the same information.
#include "fuzz_common.h"
#include "interp.h"

#include <algorithm>

namespace {

std::vector<std::string> elements(Tcl_Interp *in)
{
    std::vector<std::string> out;
    int n = 0;
    const char **argv = nullptr;
    if (Tcl_SplitList(nullptr, Tcl_GetStringResult(in), &n, &argv) != TCL_OK)
        std::abort();
    for (int i = 0; i < n; i++)
        out.emplace_back(argv[i]);
    Tcl_Free(reinterpret_cast<char *>(argv));
    return out;
}

// The first word of an element.
std::string head(const std::string &element)
{
    return element.substr(0, element.find(' '));
}

// What a load leaves: its status and message, the file's statistics, and
// the identifiers in order with what the database holds of each.
std::string loaded(Tcl_Interp *in, const std::vector<std::string> &load, const std::string &file)
{
    int status = fz::call(in, load);
    std::string out = std::to_string(status) + " {" + fz::result(in) + "}";
    fz::call(in, {"apidb", "stats", file});
    out += " {" + fz::result(in) + "}";
    fz::call(in, {"apidb", "idents"});
    std::vector<std::string> idents = elements(in);
    std::sort(idents.begin(), idents.end());
    for (std::size_t i = 0; i < idents.size() && i < 50; i++) {
        fz::call(in, {"apidb", "info", idents[i]});
        out += "\n" + idents[i] + ": " + fz::result(in);
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Tcl_Interp *in = fz::interp();
    static const std::string file = fz::path("f.qvs");
    static const std::string empty = fz::path("empty.qvs");
    static bool once = (fz::write_file(empty, ""), true);
    (void)once;
    std::string_view text(reinterpret_cast<const char *>(data), size);
    // The first byte chooses the debug mode, which adds warnings of its own.
    bool debug = !text.empty() && (text[0] & 1);
    fz::write_file(file, text);

    // Each init turns the debug mode off.
    fz::call(in, {"apidb", "init"});
    fz::call(in, {"apidb", "debug", debug ? "on" : "off"});
    std::string ahead = loaded(in, {"apidb", "load", file, empty}, file);
    fz::call(in, {"apidb", "init"});
    fz::call(in, {"apidb", "debug", debug ? "on" : "off"});
    std::string alone = loaded(in, {"apidb", "load", file}, file);
    if (alone != ahead)
        fz::fail("the file split ahead loads otherwise than alone", "alone: " + alone + "\nahead: " + ahead);
    fz::call(in, {"apidb", "calc"});
    fz::call(in, {"apidb", "stats"});
    fz::call(in, {"apidb", "stats", file});
    fz::call(in, {"apidb", "stds", file});
    fz::call(in, {"apidb", "stds"});
    std::vector<std::string> stds = elements(in);
    for (std::size_t i = 0; i < stds.size() && i < 20; i++) {
        std::string std = head(stds[i]);
        fz::call(in, {"apidb", "hdrs", std});
        std::vector<std::string> hdrs = elements(in);
        for (std::size_t j = 0; j < hdrs.size() && j < 20; j++)
            fz::call(in, {"apidb", "apis", std, head(hdrs[j])});
    }
    fz::call(in, {"apidb", "apis", "None", "x"});
    fz::call(in, {"apidb", "idents"});
    std::vector<std::string> idents = elements(in);
    for (std::size_t i = 0; i < idents.size() && i < 50; i++) {
        fz::call(in, {"apidb", "info", idents[i]});
        fz::call(in, {"apidb", "info", idents[i], file, "1"});
    }
    return 0;
}
