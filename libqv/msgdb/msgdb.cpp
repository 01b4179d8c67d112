// The msgdb command: resets and loads the message database, filters it,
// walks its records with a cursor and lists, counts and measures them.
#include "msgdb/msgdb.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/file_names.h"
#include "common/file_table.h"
#include "msgdb/fast.h"
#include "msgdb/reader.h"


static const unsigned bitmap[6] = {1, 2, 4, 8, 16, 32};

// The command's state in one interpreter: made by MSGDB_Init and deleted
// with the command.
struct MsgdbCommand {
    // The cursor: a current record exists when crn is not 0 and crp is set.
    // Both are always cleared together, so crn is the number of crp.
    ErrRecord *crp = nullptr;
    int crn = 0;

    int filter = 0;
    unsigned filter_type = 7;
    unsigned filter_class = 63;
    unsigned filter_subclass = 3;

    Tcl_HashTable subCommands; // the names of the table below, to their procedures

    MsgDatabase db; // the interpreter's message database
};

static void clearCursor(MsgdbCommand &m)
{
    m.crp = nullptr;
    m.crn = 0;
}

// The leading decimal number of a word, as atoi reads it, kept within int.
static long leadingNumber(const char *s)
{
    long v = std::strtol(s, nullptr, 10);
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return v;
}

static bool IsFiltered(MsgDatabase &db, const ErrRecord *rec, unsigned types, unsigned classes, unsigned subclasses)
{
    if (!(bitmap[rec->type] & types))
        return false;
    if (!(bitmap[rec->errClass] & classes) && !(rec->subClass & (int)subclasses))
        return false;
    Tcl_HashTable *files = filterFileTable(db);
    return files->numEntries == 0 || Tcl_FindHashEntry(files, rec->file) != nullptr;
}

static bool passes(MsgdbCommand &m, const ErrRecord *rec)
{
    return !m.filter || IsFiltered(m.db, rec, m.filter_type, m.filter_class, m.filter_subclass);
}

// Moves the cursor to the following record; with skip, on past the records
// the m.filter holds back. The end of the list clears the cursor.
static void cursorNext(MsgdbCommand &m, bool skip)
{
    do {
        m.crp = m.crp->next;
        m.crn++;
    } while (skip && m.crp != nullptr && !passes(m, m.crp));
    if (m.crp == nullptr)
        clearCursor(m);
}

static bool anyPasses(MsgdbCommand &m, const ExpMessage *exp)
{
    for (const ErrRecord *rec = exp->last; rec != nullptr; rec = rec->prevSame)
        if (passes(m, rec))
            return true;
    return false;
}

// v in decimal, right-aligned in width as "%*u" writes it; a listing
// formats a number per element, and printf would be most of its cost.
static const char *padded(char (&buf)[16], unsigned v, int width)
{
    char *p = buf + sizeof buf - 1;
    *p = '\0';
    do {
        *--p = (char)('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (p > buf + sizeof buf - 1 - width)
        *--p = ' ';
    return p;
}

// Listings are built in one string with Tcl's own element quoting and
// handed over whole: a listing may hold hundreds of thousands of elements,
// and appending each to the result would copy and rescan it.
//
// Most texts need no quoting or plain braces, and those are written here;
// the rest go through Tcl. A text of the first kind has only characters
// that are not special in a list; one of the second kind has also blanks
// or the characters [ $ ; but no braces, backslashes, ] or ". A leading #
// is left to Tcl too.
enum { CHAR_PLAIN = 0, CHAR_BRACED = 1, CHAR_OTHER = 2 };

static constexpr struct CharClasses {
    unsigned char of[256] = {};
    constexpr CharClasses()
    {
        for (int c = 0; c < 256; c++)
            of[c] = c > ' ' && c < 0x7F ? CHAR_PLAIN : CHAR_OTHER;
        for (unsigned char c : {'{', '}', '\\', ']', '"'})
            of[c] = CHAR_OTHER;
        for (unsigned char c : {' ', '[', '$', ';'})
            of[c] = CHAR_BRACED;
    }
} charClasses;

static void listElement(std::string &list, const char *text, bool first)
{
    if (!first)
        list += ' ';
    unsigned seen = 0;
    size_t n = 0;
    for (; text[n] != '\0'; n++)
        seen |= charClasses.of[(unsigned char)text[n]];
    if (n > 0 && text[0] != '#' && seen < CHAR_OTHER) {
        if (seen == CHAR_PLAIN) {
            list.append(text, n);
        } else {
            list += '{';
            list.append(text, n);
            list += '}';
        }
        return;
    }
    int flags;
    int room = Tcl_ScanElement(text, &flags);
    if (!first)
        flags |= TCL_DONT_QUOTE_HASH;
    size_t at = list.size();
    list.resize(at + (size_t)room + 1);
    int len = Tcl_ConvertElement(text, &list[at], flags);
    list.resize(at + (size_t)len);
}

static void listPair(std::string &list, unsigned count, const char *text)
{
    char buf[16];
    if (!list.empty())
        list += ' ';
    list += '{';
    listElement(list, padded(buf, count, 3), true);
    listElement(list, text, false);
    list += '}';
}

static void listResult(Tcl_Interp *interp, const std::string &list)
{
    Tcl_AppendResult(interp, list.c_str(), (char *)nullptr);
}

// "%6u (%s:%d) %s" of a record and a number.
static std::string formatRecord(unsigned number, const ErrRecord *rec)
{
    char buf[16];
    std::string s(padded(buf, number, 6));
    s += " (";
    s += rec->file;
    s += ':';
    s += std::to_string(rec->line);
    s += ") ";
    s += rec->expanded->key;
    return s;
}

// ---------------------------------------------------------------------------
// Subcommands.

static int msgdbInit(MsgdbCommand &m, Tcl_Interp *, int, const char *[])
{
    clearCursor(m);
    initErrorDB(m.db);
    m.db.InputFile = "<no file>";
    return TCL_OK;
}

// The number of the first line of path that begins with prefix, or 0.
static long lineNumberOf(const char *path, const std::string &prefix)
{
    FILE *fp = std::fopen(path, "rb");
    if (fp == nullptr)
        return 0;
    long number = 0, found = 0;
    std::string line;
    bool atStart = true;
    char buf[4096];
    while (found == 0 && std::fgets(buf, sizeof buf, fp) != nullptr) {
        size_t n = std::strlen(buf);
        bool ends = n > 0 && buf[n - 1] == '\n';
        if (atStart) {
            ++number;
            line.clear();
        }
        // Only the line's start is compared: the prefix is short.
        if (line.size() < prefix.size())
            line.append(buf, ends ? n - 1 : n);
        atStart = ends;
        if (line.compare(0, prefix.size(), prefix) == 0 && line.size() >= prefix.size())
            found = number;
    }
    std::fclose(fp);
    return found;
}

// load ?-strict? ?-source NAME? errfile: with -source, the records are
// about NAME, a path from the caller's directory (see setLoadSource); with
// -strict, a malformed record, which ends the reading of its file, fails
// the load, naming its line.
static int msgdbLoad(MsgdbCommand &m, Tcl_Interp *interp, int argc, const char *argv[])
{
    const char *source = nullptr;
    bool strict = false;
    int i = 2;
    for (; i < argc - 1; i++) {
        if (std::strcmp(argv[i], "-strict") == 0)
            strict = true;
        else if (std::strcmp(argv[i], "-source") == 0 && i + 1 < argc - 1)
            source = argv[++i];
        else
            break;
    }
    if (i != argc - 1) {
        Tcl_AppendResult(interp, "Wrong No. args: should be \"", argv[0], "\" load <errfile>", (char *)nullptr);
        return TCL_ERROR;
    }
    const char *path = argv[argc - 1];
    m.db.InputFile = "<no file>";
    if (!m.db.ErrDBReady)
        initErrorDB(m.db);
    m.db.malformedRecord.clear();
    setLoadSource(m.db, path, source);
    int ok = readFile(m.db, path);
    setLoadSource(m.db, nullptr, nullptr);
    m.db.InputFile = "<no file>";
    if (strict && !m.db.malformedRecord.empty()) {
        // The rest of the file was not read: a tool failure, not a count.
        long line = lineNumberOf(path, m.db.malformedRecord);
        std::string what = line > 0 ? "line " + std::to_string(line) + ": malformed record" : "malformed record";
        Tcl_AppendElement(interp, what.c_str());
        ok = 0;
    }
    m.db.malformedRecord.clear();
    if (!ok)
        return TCL_ERROR;
    if (m.db.RecList != nullptr) {
        m.crp = m.db.RecList;
        m.crn = 1;
    }
    return TCL_OK;
}

static int filterWords(Tcl_Interp *interp, const char *const words[], int n, unsigned set)
{
    for (int i = 0; i < n; i++)
        if (set & bitmap[i])
            Tcl_AppendElement(interp, words[i]);
    return TCL_OK;
}

static int filterClass(MsgdbCommand &m, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc < 4)
        return filterWords(interp, qv_ErrClasses, 6, m.filter_class);
    int n;
    const char **words;
    if (Tcl_SplitList(nullptr, argv[3], &n, &words) != TCL_OK) {
        Tcl_AppendResult(interp, "Expected a List", (char *)nullptr);
        return TCL_ERROR;
    }
    unsigned oldClass = m.filter_class, oldSub = m.filter_subclass;
    m.filter_class = 0;
    m.filter_subclass = 0;
    for (int i = 0; i < n; i++) {
        int c = 0;
        while (c < 6 && std::strcmp(words[i], qv_ErrClasses[c]) != 0)
            c++;
        if (c < 6) {
            m.filter_class |= bitmap[c];
        } else if (std::strcmp(words[i], "Standards") == 0) {
            m.filter_subclass |= SUB_STANDARD;
        } else {
            Tcl_AppendResult(interp, "Wrong argument \"", words[i], "\" should be:",
                             "(Unknown|Syntax|Portability|Implementation|Tokenization|CodeSet|Standards)",
                             (char *)nullptr);
            m.filter_class = oldClass;
            m.filter_subclass = oldSub;
            Tcl_Free(reinterpret_cast<char *>(words));
            return TCL_ERROR;
        }
    }
    Tcl_Free(reinterpret_cast<char *>(words));
    return TCL_OK;
}

static int filterType(MsgdbCommand &m, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc < 4)
        return filterWords(interp, qv_ErrTypes, 3, m.filter_type);
    int n;
    const char **words;
    if (Tcl_SplitList(nullptr, argv[3], &n, &words) != TCL_OK) {
        Tcl_AppendResult(interp, "Expected a List", (char *)nullptr);
        return TCL_ERROR;
    }
    unsigned old = m.filter_type;
    m.filter_type = 0;
    for (int i = 0; i < n; i++) {
        int t = 0;
        while (t < 3 && std::strcmp(words[i], qv_ErrTypes[t]) != 0)
            t++;
        if (t == 3) {
            Tcl_AppendResult(interp, "Wrong argument \"", words[i], "\" should be: (Warning | Error | Fatal)",
                             (char *)nullptr);
            m.filter_type = old;
            Tcl_Free(reinterpret_cast<char *>(words));
            return TCL_ERROR;
        }
        m.filter_type |= bitmap[t];
    }
    Tcl_Free(reinterpret_cast<char *>(words));
    return TCL_OK;
}

static int filterFile(MsgdbCommand &m, Tcl_Interp *interp, int argc, const char *argv[])
{
    Tcl_HashTable *files = filterFileTable(m.db);
    Tcl_HashSearch search;
    if (argc < 4) {
        for (Tcl_HashEntry *e = Tcl_FirstHashEntry(files, &search); e != nullptr; e = Tcl_NextHashEntry(&search))
            Tcl_AppendElement(interp, static_cast<const char *>(Tcl_GetHashKey(files, e)));
        return TCL_OK;
    }
    if (std::strcmp(argv[3], "clear") == 0) {
        Tcl_DeleteHashTable(files);
        Tcl_InitHashTable(files, TCL_ONE_WORD_KEYS);
        return TCL_OK;
    }
    int n;
    const char **names;
    if (Tcl_SplitList(nullptr, argv[3], &n, &names) != TCL_OK) {
        Tcl_AppendResult(interp, "Expected a list", (char *)nullptr);
        return TCL_ERROR;
    }
    for (int i = 0; i < n; i++) {
        if (Tcl_FindHashEntry(&m.db.files->qv_FileTable, names[i]) == nullptr)
            continue;
        int isNew;
        // Records hold the interned copy of their name: so does the m.filter.
        Tcl_CreateHashEntry(files, qv_InternName(*m.db.files, names[i]), &isNew);
    }
    Tcl_Free(reinterpret_cast<char *>(names));
    return TCL_OK;
}

static int msgdbFilter(MsgdbCommand &m, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc < 3) {
        Tcl_SetResult(interp, const_cast<char *>(m.filter ? "1" : "0"), TCL_STATIC);
        return TCL_OK;
    }
    const char *what = argv[2];
    if (std::strcmp(what, "on") == 0 || std::strcmp(what, "off") == 0) {
        m.filter = what[1] == 'n';
        Tcl_SetResult(interp, const_cast<char *>(m.filter ? "1" : "0"), TCL_STATIC);
        return TCL_OK;
    }
    if (std::strcmp(what, "class") == 0)
        return filterClass(m, interp, argc, argv);
    if (std::strcmp(what, "type") == 0)
        return filterType(m, interp, argc, argv);
    if (std::strcmp(what, "file") == 0)
        return filterFile(m, interp, argc, argv);
    Tcl_AppendResult(interp, "Filter error: wrong args", (char *)nullptr);
    return TCL_ERROR;
}

static int msgdbSet(MsgdbCommand &m, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc < 3) {
        Tcl_AppendResult(interp, "Wrong No. args: should be \"", argv[0], "\" set <num>|next", (char *)nullptr);
        return TCL_ERROR;
    }
    const char *arg = argv[2];
    if (std::strcmp(arg, "next") == 0 && m.crp != nullptr) {
        cursorNext(m, m.filter != 0);
    } else if (std::strcmp(arg, "first") == 0) {
        m.crp = m.db.ErrDBReady ? m.db.RecList : nullptr;
        m.crn = m.crp != nullptr ? 1 : 0;
        if (m.crp != nullptr && !passes(m, m.crp))
            cursorNext(m, true);
    } else {
        long n = leadingNumber(arg);
        ErrRecord *rec = n < 0 ? nullptr : getRecPtr(m.db, n);
        if (rec == nullptr) {
            clearCursor(m);
        } else {
            m.crp = rec;
            m.crn = (int)n;
        }
    }
    return TCL_OK;
}

static void processClass(Tcl_Interp *interp, const ErrRecord *rec)
{
    Tcl_AppendResult(interp, qv_ErrClasses[rec->errClass], (char *)nullptr);
    if (rec->subClass & SUB_TOKENIZATION)
        Tcl_AppendResult(interp, " Tokenization", (char *)nullptr);
    if (rec->subClass & SUB_STANDARD)
        Tcl_AppendResult(interp, " Standard", (char *)nullptr);
}

static int msgdbGet(MsgdbCommand &m, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc < 3) {
        Tcl_AppendResult(interp, "Wrong No. args: should be \"", argv[0],
                         "\" get [<key> [<num>|next]]|fmted|file", (char *)nullptr);
        return TCL_ERROR;
    }
    if (!m.db.ErrDBReady || m.db.RecList == nullptr)
        return TCL_OK;
    if (argc > 3) {
        if (std::strcmp(argv[3], "next") == 0 && m.crp != nullptr) {
            cursorNext(m, false);
        } else {
            long n = leadingNumber(argv[3]);
            if (n <= 0) {
                clearCursor(m);
            } else if (n != m.crn) {
                m.crp = getRecPtr(m.db, n);
                if (m.crp != nullptr)
                    m.crn = (int)n;
                else
                    clearCursor(m);
            }
        }
    }
    if (m.crn == 0 || m.crp == nullptr)
        return TCL_OK;
    const ErrRecord *rec = m.crp;
    const char *key = argv[2];
    char num[32];
    if (std::strcmp(key, "file") == 0) {
        Tcl_AppendResult(interp, rec->file, (char *)nullptr);
    } else if (std::strcmp(key, "msgid") == 0) {
        Tcl_AppendResult(interp, rec->msgid, (char *)nullptr);
    } else if (std::strcmp(key, "line") == 0) {
        std::snprintf(num, sizeof num, "%d", rec->line);
        Tcl_AppendResult(interp, num, (char *)nullptr);
    } else if (std::strcmp(key, "class") == 0) {
        processClass(interp, rec);
    } else if (std::strcmp(key, "type") == 0) {
        Tcl_AppendResult(interp, qv_ErrTypes[rec->type], (char *)nullptr);
    } else if (std::strcmp(key, "stdref") == 0) {
        Tcl_AppendResult(interp, rec->stdref, (char *)nullptr);
    } else if (std::strcmp(key, "errmsg") == 0) {
        Tcl_AppendResult(interp, rec->expanded->key, (char *)nullptr);
    } else if (std::strcmp(key, "srctxt") == 0) {
        Tcl_AppendResult(interp, rec->srctxt, (char *)nullptr);
    } else if (std::strcmp(key, "reasons") == 0) {
        for (int i = 0; i < rec->reasonCount; i++) {
            const char *pair[2] = {rec->reasons[i], rec->reasonTexts[i]};
            char *merged = Tcl_Merge(2, pair);
            Tcl_AppendElement(interp, merged);
            Tcl_Free(merged);
        }
    } else if (std::strcmp(key, "fmted") == 0) {
        Tcl_AppendResult(interp, formatRecord((unsigned)m.crn, rec).c_str(), (char *)nullptr);
    }
    // Any other key answers empty.
    return TCL_OK;
}

// The counters of one file (name.qve or name.c) or of everything loaded.
static const ErrCounts *countsFor(MsgdbCommand &m, int argc, const char *argv[])
{
    if (!m.db.ErrDBReady)
        return nullptr;
    if (argc < 3)
        return &m.db.Totals;
    std::string name(argv[2]);
    mapName(m.db, name);
    const char *file = qv_FileNamed(*m.db.files, "", name);
    if (Tcl_FindHashEntry(&m.db.files->qv_FileTable, file) == nullptr)
        return nullptr;
    Tcl_HashEntry *e = Tcl_FindHashEntry(&m.db.FileTab, file);
    return e != nullptr ? static_cast<const ErrCounts *>(Tcl_GetHashValue(e)) : nullptr;
}

static int msgdbStats(MsgdbCommand &m, Tcl_Interp *interp, int argc, const char *argv[])
{
    const ErrCounts *c = countsFor(m, argc, argv);
    if (c == nullptr)
        return TCL_OK;
    char buf[256];
    std::snprintf(buf, sizeof buf, "%u %u %u %u %u %u %u %u %u %u %u %u %u", c->records, c->fatals, c->errors,
                  c->warnings, c->syntax, c->portability, c->implementation, c->tokenization, c->codeset,
                  c->unknown, c->standard, m.db.UXPtotal, m.db.EXPtotal);
    Tcl_AppendResult(interp, buf, (char *)nullptr);
    return TCL_OK;
}

static int msgdbMetrics(MsgdbCommand &m, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc > 3) {
        Tcl_AppendResult(interp, "Wrong No. args: should be \"", argv[0], " metrics [filename.qve]\"",
                         (char *)nullptr);
        return TCL_ERROR;
    }
    const ErrCounts *c = countsFor(m, argc, argv);
    if (c == nullptr)
        return TCL_OK;
    const unsigned *l = c->lineCounts;
    char buf[256];
    std::snprintf(buf, sizeof buf, "%u %u %u %u %u %u %u", l[0], l[1], l[2], l[3], l[0] + l[2], l[1] + l[2],
                  l[0] + l[1] + l[2] + l[3]);
    Tcl_AppendResult(interp, buf, (char *)nullptr);
    return TCL_OK;
}

static int msgdbUnexpanded(MsgdbCommand &m, Tcl_Interp *interp, int, const char *[])
{
    if (!m.db.ErrDBReady)
        return TCL_OK;
    std::string list;
    Tcl_HashSearch search;
    for (Tcl_HashEntry *u = Tcl_FirstHashEntry(&m.db.UXPerrTab, &search); u != nullptr; u = Tcl_NextHashEntry(&search)) {
        const ExpForms *forms = static_cast<const ExpForms *>(Tcl_GetHashValue(u));
        if (m.filter) {
            bool any = false;
            for (unsigned i = 0; i < forms->count && !any; i++)
                any = anyPasses(m, forms->items[i]);
            if (!any)
                continue;
        }
        listPair(list, forms->count, static_cast<const char *>(Tcl_GetHashKey(&m.db.UXPerrTab, u)));
    }
    listResult(interp, list);
    return TCL_OK;
}

static int msgdbExpanded(MsgdbCommand &m, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (!m.db.ErrDBReady || argc < 3)
        return TCL_OK;
    Tcl_HashEntry *u = Tcl_FindHashEntry(&m.db.UXPerrTab, argv[2]);
    if (u == nullptr)
        return TCL_OK;
    const ExpForms *forms = static_cast<const ExpForms *>(Tcl_GetHashValue(u));
    std::string list;
    for (unsigned i = 0; i < forms->count; i++) {
        // The entries lie apart in memory: fetched a few ahead.
        if (i + 8 < forms->count) {
            prefetch(forms->items[i + 8]);
            prefetch(reinterpret_cast<const char *>(forms->items[i + 8]) + 64);
        }
        const ExpMessage *exp = forms->items[i];
        if (m.filter && !anyPasses(m, exp))
            continue;
        listPair(list, exp->count, exp->key);
    }
    listResult(interp, list);
    return TCL_OK;
}

static int msgdbFormatted(MsgdbCommand &m, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (!m.db.ErrDBReady || argc < 3)
        return TCL_OK;
    const ExpMessage *exp = findExpanded(m.db, argv[2]);
    if (exp == nullptr)
        return TCL_OK;
    // The message's records are chained from the last: listed in load order.
    std::vector<const ErrRecord *> recs;
    recs.reserve(exp->count);
    for (const ErrRecord *rec = exp->last; rec != nullptr; rec = rec->prevSame)
        recs.push_back(rec);
    std::string list;
    for (auto it = recs.rbegin(); it != recs.rend(); ++it) {
        if (passes(m, *it))
            listElement(list, formatRecord((*it)->number, *it).c_str(), list.empty());
    }
    listResult(interp, list);
    return TCL_OK;
}

// ---------------------------------------------------------------------------

typedef int(MsgdbProc)(MsgdbCommand &m, Tcl_Interp *interp, int argc, const char *argv[]);

static const struct {
    const char *name;
    MsgdbProc *proc;
} subCommands[] = {
    {"init", msgdbInit},
    {"load", msgdbLoad},
    {"filter", msgdbFilter},
    {"set", msgdbSet},
    {"get", msgdbGet},
    {"stats", msgdbStats},
    {"metrics", msgdbMetrics},
    {"unexpanded", msgdbUnexpanded},
    {"expanded", msgdbExpanded},
    {"formatted", msgdbFormatted},
};

int MSGDB_msgdb(ClientData data, Tcl_Interp *interp, int argc, const char *argv[])
{
    MsgdbCommand &m = *static_cast<MsgdbCommand *>(data);
    m.db.Tinterp = interp;
    if (argc < 2) {
        Tcl_AppendResult(interp, "Wrong No. args: should be \"", argv[0],
                         " (init|load|filter|stats|set|get|unexpanded|expanded|formated|metrics)\"",
                         (char *)nullptr);
        return TCL_ERROR;
    }
    Tcl_HashEntry *e = Tcl_FindHashEntry(&m.subCommands, argv[1]);
    if (e == nullptr) {
        Tcl_ResetResult(interp);
        std::string msg = "'";
        msg += argv[1];
        msg += "': unknown command";
        Tcl_AppendResult(interp, msg.c_str(), (char *)nullptr);
        return TCL_ERROR;
    }
    return reinterpret_cast<MsgdbProc *>(Tcl_GetHashValue(e))(m, interp, argc, argv);
}

static void deleteCommand(ClientData data)
{
    MsgdbCommand *m = static_cast<MsgdbCommand *>(data);
    freeErrorDB(m->db);
    Tcl_DeleteHashTable(&m->subCommands);
    delete m;
}

int MSGDB_Init(Tcl_Interp *interp)
{
    MsgdbCommand *m = new MsgdbCommand;
    m->db.files = qv_Files(interp);
    Tcl_InitHashTable(&m->subCommands, TCL_STRING_KEYS);
    for (const auto &sc : subCommands) {
        int isNew;
        Tcl_SetHashValue(Tcl_CreateHashEntry(&m->subCommands, sc.name, &isNew), reinterpret_cast<ClientData>(sc.proc));
    }
    Tcl_CreateCommand(interp, "msgdb", MSGDB_msgdb, m, deleteCommand);
    return TCL_OK;
}
