#include "apidb/guards.h"

#include <cstring>
#include <set>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "common/hash.h"

bool apiInclusionLine(const char *key, size_t len, const char *field)
{
    // "<x>" at least: a line takes ten bytes, as the splitter reckons.
    return len == 2 && key[0] == 'h' && key[1] == 'i' && field[0] == '<' && std::strchr(field + 1, '>') != nullptr;
}

// The database's one copy of a text of a note or an inclusion.
static const char *guardText(ApiDB *db, std::string_view text)
{
    return strTabText(db->guardTexts, db->guardArena, text, (uint32_t)qv_hashText(text.data(), text.size()));
}

void addUseNote(ApiDB *db, const char *name, size_t nameLen, const Position *pos, const char *rest)
{
    db->useNotes.push_back({guardText(db, {name, nameLen}), pos->fileEntry, pos->line, guardText(db, rest)});
}

void addInclusion(ApiDB *db, const char *field, const Position *pos)
{
    const char *close = std::strchr(field + 1, '>');
    std::string_view cond = close + 1;
    if (cond.compare(0, 3, "if:") == 0)
        cond.remove_prefix(3);
    db->inclusions.push_back(
        {guardText(db, {field + 1, (size_t)(close - field - 1)}), pos->fileEntry, pos->line, guardText(db, cond)});
}

static void appendRecord(ApiDB *db, const char *a, const char *file, long line, const char *b)
{
    Tcl_Obj *el = Tcl_NewListObj(0, nullptr);
    Tcl_ListObjAppendElement(nullptr, el, Tcl_NewStringObj(a, -1));
    Tcl_ListObjAppendElement(nullptr, el, Tcl_NewStringObj(file, -1));
    Tcl_ListObjAppendElement(nullptr, el, Tcl_NewLongObj(line));
    Tcl_ListObjAppendElement(nullptr, el, Tcl_NewStringObj(b, -1));
    Tcl_ListObjAppendElement(nullptr, Tcl_GetObjResult(db->interp), el);
}

int APIDB_guards(ApiDB *db, int argc, const char *argv[])
{
    // The report asks of the few names a platform lacks.
    std::unordered_set<std::string_view> names(argv + 1, argv + argc);
    Tcl_ResetResult(db->interp);
    for (const ApiUseNote &n : db->useNotes)
        if (names.empty() || names.count(n.name) != 0)
            appendRecord(db, n.name, n.file, n.line, n.note);
    return TCL_OK;
}

int APIDB_includes(ApiDB *db, int argc, const char *argv[])
{
    bool distinct = argc == 2 && std::strcmp(argv[1], "-distinct") == 0;
    if (argc != 1 && !distinct)
        return apiUsage(db, argv[0], " [-distinct]\"");
    Tcl_ResetResult(db->interp);
    if (!distinct) {
        for (const ApiInclusion &n : db->inclusions)
            appendRecord(db, n.header, n.file, n.line, n.cond);
        return TCL_OK;
    }
    // Each header with its condition once, in order of first inclusion: the
    // report asks no more of a tree where every file includes the same
    // headers. The texts are the database's own: equal texts, equal pointers.
    std::set<std::pair<const char *, const char *>> seen;
    for (const ApiInclusion &n : db->inclusions) {
        if (!seen.insert({n.header, n.cond}).second)
            continue;
        Tcl_Obj *el = Tcl_NewListObj(0, nullptr);
        Tcl_ListObjAppendElement(nullptr, el, Tcl_NewStringObj(n.header, -1));
        Tcl_ListObjAppendElement(nullptr, el, Tcl_NewStringObj(n.cond, -1));
        Tcl_ListObjAppendElement(nullptr, Tcl_GetObjResult(db->interp), el);
    }
    return TCL_OK;
}
