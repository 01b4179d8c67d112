// The error-record reader over any file: it loads or fails with a message,
// everything it stored can be listed afterwards, and the counts of the
// statistics agree with the records listed.
#include "fuzz_common.h"
#include "interp.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Tcl_Interp *in = fz::interp();
    static const std::string file = fz::path("f.qve");
    fz::write_file(file, std::string_view(reinterpret_cast<const char *>(data), size));

    fz::call(in, {"msgdb", "init"});
    fz::call(in, {"msgdb", "load", file});
    fz::call(in, {"msgdb", "stats"});
    std::vector<unsigned long> totals = fz::numbers(in);
    if (totals.size() != 13)
        fz::fail("stats without 13 numbers");
    fz::call(in, {"msgdb", "stats", file});
    std::vector<unsigned long> stats = fz::numbers(in);
    fz::call(in, {"msgdb", "metrics", file});
    std::vector<unsigned long> metrics = fz::numbers(in);
    // One file was read: its numbers are the totals, unless it was abandoned.
    if (!stats.empty() && stats != totals)
        fz::fail("file stats differ from totals");
    if (stats.empty() != metrics.empty())
        fz::fail("stats and metrics disagree on the file");
    // The counters are unsigned: a count past their range wraps, in the sums too.
    auto u = [](unsigned long n) { return n & 0xFFFFFFFFUL; };
    if (!metrics.empty() &&
        (metrics.size() != 7 || metrics[4] != u(metrics[0] + metrics[2]) ||
         metrics[5] != u(metrics[1] + metrics[2]) ||
         metrics[6] != u(metrics[0] + metrics[1] + metrics[2] + metrics[3])))
        fz::fail("metrics do not add up");
    // records = fatals + errors + warnings; every record has one class, and
    // tokenization counts some a second time.
    unsigned long classes = totals[4] + totals[5] + totals[6] + totals[7] + totals[8] + totals[9];
    if (totals[0] != totals[1] + totals[2] + totals[3] || classes < totals[0] || classes > 2 * totals[0] ||
        totals[10] > totals[0])
        fz::fail("type or class counts do not add up to the records");
    unsigned long forms_listed = 0, messages_listed = 0, records_listed = 0;

    // Every message at both levels, and every record with every key.
    fz::call(in, {"msgdb", "unexpanded"});
    Tcl_Obj *forms = Tcl_DuplicateObj(Tcl_GetObjResult(in));
    Tcl_IncrRefCount(forms);
    int nforms = 0;
    Tcl_Obj **form = nullptr;
    if (Tcl_ListObjGetElements(nullptr, forms, &nforms, &form) != TCL_OK)
        fz::fail("unexpanded list malformed");
    for (int i = 0; i < nforms; i++) {
        Tcl_Obj *count = nullptr, *key = nullptr;
        if (Tcl_ListObjIndex(nullptr, form[i], 0, &count) != TCL_OK || count == nullptr ||
            Tcl_ListObjIndex(nullptr, form[i], 1, &key) != TCL_OK || key == nullptr)
            fz::fail("unexpanded entry malformed");
        forms_listed++;
        messages_listed += std::strtoul(Tcl_GetString(count), nullptr, 10);
        fz::call(in, {"msgdb", "expanded", Tcl_GetString(key)});
        Tcl_Obj *exps = Tcl_DuplicateObj(Tcl_GetObjResult(in));
        Tcl_IncrRefCount(exps);
        int nexps = 0;
        Tcl_Obj **exp = nullptr;
        if (Tcl_ListObjGetElements(nullptr, exps, &nexps, &exp) != TCL_OK || nexps == 0)
            fz::fail("expanded list malformed");
        if (static_cast<unsigned long>(nexps) != std::strtoul(Tcl_GetString(count), nullptr, 10))
            fz::fail("expanded count differs from the unexpanded count");
        for (int j = 0; j < nexps; j++) {
            Tcl_Obj *n = nullptr, *msg = nullptr;
            if (Tcl_ListObjIndex(nullptr, exp[j], 0, &n) != TCL_OK || n == nullptr ||
                Tcl_ListObjIndex(nullptr, exp[j], 1, &msg) != TCL_OK || msg == nullptr)
                fz::fail("expanded entry malformed");
            unsigned long records = std::strtoul(Tcl_GetString(n), nullptr, 10);
            records_listed += records;
            fz::call(in, {"msgdb", "formatted", Tcl_GetString(msg)});
            int nformatted = 0;
            if (Tcl_ListObjLength(nullptr, Tcl_GetObjResult(in), &nformatted) != TCL_OK ||
                static_cast<unsigned long>(nformatted) != records)
                fz::fail("formatted lists other than the count of records");
        }
        Tcl_DecrRefCount(exps);
    }
    Tcl_DecrRefCount(forms);
    if (forms_listed != totals[11] || messages_listed != totals[12])
        fz::fail("listings differ from the totals");

    static const char *const keys[] = {"file", "msgid", "line", "class", "type",
                                       "stdref", "errmsg", "srctxt", "reasons", "fmted"};
    // Every record, each once, in number order.
    fz::call(in, {"msgdb", "set", "first"});
    unsigned long walked = 0;
    for (;;) {
        // Never empty for a record, whatever its fields hold.
        fz::call(in, {"msgdb", "get", "fmted"});
        if (fz::result(in).empty())
            break;
        walked++;
        if (walked <= 200)
            for (const char *k : keys)
                fz::call(in, {"msgdb", "get", k});
        fz::call(in, {"msgdb", "set", "next"});
    }
    if (walked != records_listed || (!stats.empty() && walked != stats[0]))
        fz::fail("walk differs from the records listed",
                 std::to_string(walked) + " walked, " + std::to_string(records_listed) + " listed, stats {" +
                     std::to_string(stats.empty() ? 0UL : stats[0]) + "}");
    return 0;
}
