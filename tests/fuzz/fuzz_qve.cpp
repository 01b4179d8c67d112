// The error-record reader over any file: it loads or fails with a message,
// and everything it stored can be listed afterwards.
#include "fuzz_common.h"
#include "interp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Tcl_Interp *in = fz::interp();
    static const std::string file = fz::path("f.qve");
    fz::write_file(file, std::string_view(reinterpret_cast<const char *>(data), size));

    fz::call(in, {"msgdb", "init"});
    fz::call(in, {"msgdb", "load", file});
    fz::call(in, {"msgdb", "stats"});
    fz::call(in, {"msgdb", "stats", file});
    fz::call(in, {"msgdb", "metrics", file});

    // Every message at both levels, and every record with every key.
    fz::call(in, {"msgdb", "unexpanded"});
    Tcl_Obj *forms = Tcl_DuplicateObj(Tcl_GetObjResult(in));
    Tcl_IncrRefCount(forms);
    int nforms = 0;
    Tcl_Obj **form = nullptr;
    if (Tcl_ListObjGetElements(nullptr, forms, &nforms, &form) != TCL_OK)
        std::abort();
    for (int i = 0; i < nforms && i < 50; i++) {
        Tcl_Obj *key = nullptr;
        if (Tcl_ListObjIndex(nullptr, form[i], 1, &key) != TCL_OK || key == nullptr)
            std::abort();
        fz::call(in, {"msgdb", "expanded", Tcl_GetString(key)});
        Tcl_Obj *exps = Tcl_DuplicateObj(Tcl_GetObjResult(in));
        Tcl_IncrRefCount(exps);
        int nexps = 0;
        Tcl_Obj **exp = nullptr;
        if (Tcl_ListObjGetElements(nullptr, exps, &nexps, &exp) != TCL_OK || nexps == 0)
            std::abort();
        for (int j = 0; j < nexps && j < 10; j++) {
            Tcl_Obj *msg = nullptr;
            if (Tcl_ListObjIndex(nullptr, exp[j], 1, &msg) != TCL_OK || msg == nullptr)
                std::abort();
            fz::call(in, {"msgdb", "formatted", Tcl_GetString(msg)});
        }
        Tcl_DecrRefCount(exps);
    }
    Tcl_DecrRefCount(forms);

    static const char *const keys[] = {"file", "msgid", "line", "class", "type",
                                       "stdref", "errmsg", "srctxt", "reasons", "fmted"};
    fz::call(in, {"msgdb", "set", "first"});
    for (int n = 0; n < 200; n++) {
        for (const char *k : keys)
            fz::call(in, {"msgdb", "get", k});
        fz::call(in, {"msgdb", "set", "next"});
        fz::call(in, {"msgdb", "get", "file"});
        if (fz::result(in).empty())
            break;
    }
    return 0;
}
