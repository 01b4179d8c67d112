#include "msgdb_reader.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "initqv.h"
#include "msgdb.h"

bool ErrDBReady = false;
ErrRecord *RecList = nullptr;
ErrRecord *RecListTail = nullptr;
Tcl_HashTable EXPerrTab;
Tcl_HashTable UXPerrTab;
Tcl_HashTable FileTab;
ErrCounts Totals;
unsigned UXPtotal = 0;
unsigned EXPtotal = 0;
unsigned recno = 0;
const char *InputFile = "<no file>";
Tcl_Interp *Tinterp = nullptr;

static Tcl_HashTable ReasonTab;
static Tcl_HashTable Filter_FileTable;
static bool filterReady = false;
// Message ids, standard references and reason labels repeat across records:
// one copy of each.
static Tcl_HashTable StringPool;

// ---------------------------------------------------------------------------
// Storage. Records live in fixed blocks so that record n is found by
// arithmetic and never moves; source texts are packed into large blocks.

static const size_t REC_BLOCK = 4096, TEXT_BLOCK = 1 << 20;

static std::vector<std::unique_ptr<ErrRecord[]>> recBlocks;
static std::vector<std::unique_ptr<char[]>> textBlocks;
static char *textFree = nullptr;
static size_t textLeft = 0;

static const char *storeText(std::string_view s)
{
    if (s.empty())
        return "";
    size_t need = s.size() + 1;
    if (need > textLeft) {
        size_t size = need > TEXT_BLOCK ? need : TEXT_BLOCK;
        textBlocks.emplace_back(new char[size]);
        textFree = textBlocks.back().get();
        textLeft = size;
    }
    char *p = textFree;
    std::memcpy(p, s.data(), s.size());
    p[s.size()] = '\0';
    textFree += need;
    textLeft -= need;
    return p;
}

static ErrRecord *newRecordSlot()
{
    if (recno % REC_BLOCK == 0)
        recBlocks.emplace_back(new ErrRecord[REC_BLOCK]);
    return &recBlocks.back()[recno % REC_BLOCK];
}

ErrRecord *getRecPtr(long n)
{
    if (n < 1 || (unsigned long)n > recno)
        return nullptr;
    unsigned long i = (unsigned long)n - 1;
    return &recBlocks[i / REC_BLOCK][i % REC_BLOCK];
}

static const char *poolString(const std::string &s)
{
    if (s.empty())
        return "";
    int isNew;
    Tcl_HashEntry *e = Tcl_CreateHashEntry(&StringPool, s.c_str(), &isNew);
    return static_cast<const char *>(Tcl_GetHashKey(&StringPool, e));
}

// ---------------------------------------------------------------------------
// InstanceTab: the identities seen. Every part of an identity is a unique
// pointer for its text (interned file name, table entries), so identities
// compare as tuples of pointers and the set holds only the records.

static std::vector<const ErrRecord *> instanceSlots;
static size_t instanceUsed = 0;

static size_t identityHash(const ErrRecord *r)
{
    uint64_t h = (uint64_t)(uintptr_t)r->file * 0x9E3779B97F4A7C15ull;
    h ^= (uint64_t)(uint32_t)r->line + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
    h ^= (uint64_t)(uintptr_t)r->expanded + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    for (int i = 0; i < r->reasonCount; i++)
        h ^= (uint64_t)(uintptr_t)r->reasonTexts[i] + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    return (size_t)h;
}

static bool sameIdentity(const ErrRecord *a, const ErrRecord *b)
{
    if (a->file != b->file || a->line != b->line || a->expanded != b->expanded ||
        a->reasonCount != b->reasonCount)
        return false;
    for (int i = 0; i < a->reasonCount; i++)
        if (a->reasonTexts[i] != b->reasonTexts[i])
            return false;
    return true;
}

static size_t instanceSlot(const ErrRecord *r)
{
    size_t mask = instanceSlots.size() - 1;
    size_t i = identityHash(r) & mask;
    while (instanceSlots[i] != nullptr && !sameIdentity(instanceSlots[i], r))
        i = (i + 1) & mask;
    return i;
}

static void instanceGrow()
{
    std::vector<const ErrRecord *> old(instanceSlots.size() * 2, nullptr);
    old.swap(instanceSlots);
    for (const ErrRecord *r : old)
        if (r != nullptr)
            instanceSlots[instanceSlot(r)] = r;
}

// ---------------------------------------------------------------------------
// Words and names.

static int errTypeNumber(std::string_view word)
{
    for (int i = 0; i < 3; i++)
        if (word == qv_ErrTypes[i])
            return i;
    return -1;
}

int errClassNumber(const char *word)
{
    for (int i = 1; i < 6; i++)
        if (std::strcmp(word, qv_ErrClasses[i]) == 0)
            return i;
    return 0;
}

static int errClassNumber(std::string_view word)
{
    for (int i = 1; i < 6; i++)
        if (word == qv_ErrClasses[i])
            return i;
    return 0;
}

std::string &mapName(std::string &name)
{
    static const char ext[] = ".qve";
    const size_t n = sizeof ext - 1;
    if (name.size() >= n && name.compare(name.size() - n, n, ext) == 0)
        name.replace(name.size() - n, n, ".c");
    return name;
}

const char *recordExpanded(const ErrRecord *rec)
{
    return static_cast<const char *>(Tcl_GetHashKey(&EXPerrTab, rec->expanded));
}

const char *recordReasonText(const ErrRecord *rec, int i)
{
    return static_cast<const char *>(Tcl_GetHashKey(&ReasonTab, rec->reasonTexts[i]));
}

Tcl_HashTable *filterFileTable()
{
    if (!filterReady) {
        Tcl_InitHashTable(&Filter_FileTable, TCL_ONE_WORD_KEYS);
        filterReady = true;
    }
    return &Filter_FileTable;
}

// ---------------------------------------------------------------------------
// The current record: the fields being collected while a line is read.
// Values longer than the record's nominal widths are kept whole.

static struct {
    std::string Srcfile;
    std::string MsgId;
    int Srcline;
    int Class;
    int SubClass;
    int Type;
    std::string Stdref;
    std::string Errmsg;
    std::string Errtxt;
    std::string Reason[QV_MAX_REASONS];
    std::string Reasontxt[QV_MAX_REASONS];
    int Reason_cnt;
} cur;

static void initRecord()
{
    cur.Srcfile = InputFile;
    cur.MsgId.clear();
    cur.Srcline = 0;
    cur.Class = 0;
    cur.SubClass = 0;
    cur.Type = 2;
    cur.Stdref = "None";
    cur.Errmsg = "** RECORD PROCESSING ERROR **";
    cur.Errtxt.clear();
    for (int i = 0; i < QV_MAX_REASONS; i++) {
        cur.Reason[i].clear();
        cur.Reasontxt[i].clear();
    }
    cur.Reason_cnt = 0;
}

// The last record's file, so that a run of records about one file costs no
// look-up. Reset at every read: the table may have been emptied meanwhile.
static std::string lastSrcfile;
static const char *lastFile = nullptr;

static const char *recordFile()
{
    if (lastFile == nullptr || cur.Srcfile != lastSrcfile) {
        lastFile = qv_FileTableAdd(cur.Srcfile.c_str());
        lastSrcfile = cur.Srcfile;
    }
    return lastFile;
}

// Quoted parts of a message become [*]; two quotes in a row stay.
static void unexpandMessage(std::string &out, const std::string &msg)
{
    size_t i = 0, n = msg.size();
    while (i < n) {
        char c = msg[i];
        if (c == '\'' && i + 1 < n && msg[i + 1] == '\'') {
            out += "''";
            i += 2;
        } else if (c == '\'') {
            out += "[*]";
            size_t close = msg.find('\'', i + 1);
            i = close == std::string::npos ? n : close + 1;
        } else {
            out += c;
            i++;
        }
    }
}

static std::string expBuf, uxpBuf;

// Stores the current record; a duplicate identity is dropped. Returns 1 when
// stored or dropped as a duplicate; running out of memory throws.
static int addRecord(ErrCounts *counts)
{
    ErrRecord r{};
    r.reasonCount = cur.Reason_cnt;
    cur.Reason_cnt = 0;
    r.file = recordFile();
    r.line = cur.Srcline;
    r.errClass = cur.Class;
    r.subClass = cur.SubClass;
    r.type = cur.Type;

    expBuf.assign(qv_ErrTypes[r.type]);
    expBuf += ": ";
    expBuf += cur.Errmsg;
    int isNew;
    r.expanded = Tcl_CreateHashEntry(&EXPerrTab, expBuf.c_str(), &isNew);
    ExpMessage *exp;
    if (isNew) {
        exp = new (std::nothrow) ExpMessage{DArrayCreate(sizeof(ErrRecord *), 16, 64), nullptr};
        if (exp == nullptr || exp->records == nullptr) {
            delete exp;
            Tcl_DeleteHashEntry(r.expanded);
            throw std::bad_alloc();
        }
        // The unexpanded form follows from the expanded one: find it once.
        uxpBuf.assign(qv_ErrTypes[r.type]);
        uxpBuf += ": ";
        unexpandMessage(uxpBuf, cur.Errmsg);
        Tcl_HashEntry *u = Tcl_CreateHashEntry(&UXPerrTab, uxpBuf.c_str(), &isNew);
        if (isNew) {
            DArray *forms = DArrayCreate(sizeof(Tcl_HashEntry *), 16, 64);
            if (forms == nullptr) {
                Tcl_DeleteHashEntry(u);
                DArrayDestroy(exp->records);
                delete exp;
                Tcl_DeleteHashEntry(r.expanded);
                throw std::bad_alloc();
            }
            Tcl_SetHashValue(u, forms);
            UXPtotal++;
        }
        exp->unexpanded = u;
        Tcl_SetHashValue(r.expanded, exp);
        EXPtotal++;
    } else {
        exp = static_cast<ExpMessage *>(Tcl_GetHashValue(r.expanded));
    }
    r.unexpanded = exp->unexpanded;

    for (int i = 0; i < r.reasonCount; i++)
        r.reasonTexts[i] = Tcl_CreateHashEntry(&ReasonTab, cur.Reasontxt[i].c_str(), &isNew);

    if (instanceSlots.empty())
        instanceSlots.assign(1024, nullptr);
    size_t slot = instanceSlot(&r);
    if (instanceSlots[slot] != nullptr)
        return 1; // a duplicate diagnostic: dropped without a word

    r.msgid = poolString(cur.MsgId);
    r.stdref = cur.Stdref == "None" ? "None" : poolString(cur.Stdref);
    for (int i = 0; i < r.reasonCount; i++)
        r.reasons[i] = poolString(cur.Reason[i]);
    r.srctxt = storeText(cur.Errtxt);

    ErrRecord *rec = newRecordSlot();
    // Grow both lists before anything is linked, so that a failure leaves
    // the database consistent.
    DArray *recs = exp->records;
    DArray *forms = static_cast<DArray *>(Tcl_GetHashValue(exp->unexpanded));
    // The first record of a message brings the message into its form's list.
    bool firstOfMessage = recs->count == 0;
    if (recs->count == recs->capacity && !DArrayResize(recs))
        throw std::bad_alloc();
    if (firstOfMessage && forms->count == forms->capacity && !DArrayResize(forms))
        throw std::bad_alloc();
    if (instanceUsed + 1 > instanceSlots.size() / 2) {
        instanceGrow(); // may throw before anything is linked
        slot = instanceSlot(&r);
    }

    *rec = r;
    rec->number = recno + 1;
    instanceSlots[slot] = rec;
    instanceUsed++;
    DArrayAddElement(recs, &rec);
    if (firstOfMessage)
        DArrayAddElement(forms, &rec->expanded);
    if (RecListTail != nullptr)
        RecListTail->next = rec;
    else
        RecList = rec;
    RecListTail = rec;

    counts->records++;
    switch (rec->type) {
    case 0: counts->warnings++; break;
    case 1: counts->errors++; break;
    default: counts->fatals++; break;
    }
    switch (rec->errClass) {
    case 1: counts->syntax++; break;
    case 2: counts->portability++; break;
    case 3: counts->implementation++; break;
    case 4: counts->tokenization++; break;
    case 5: counts->codeset++; break;
    default: counts->unknown++; break;
    }
    if (rec->subClass & SUB_STANDARD)
        counts->standard++;
    if (rec->subClass & SUB_TOKENIZATION)
        counts->tokenization++;
    recno++;
    return 1;
}

// ---------------------------------------------------------------------------
// Lines.

enum LineResult { LINE_DONE, LINE_ABANDON };

static int leadingInt(std::string_view s)
{
    long long v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            break;
        if (v < INT_MAX)
            v = v * 10 + (c - '0');
    }
    return v > INT_MAX ? INT_MAX : (int)v;
}

static void readLineCounts(std::string_view s, ErrCounts *counts)
{
    size_t i = 0;
    for (int k = 0; k < 4; k++) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' ||
                                s[i] == '\v' || s[i] == '\f'))
            i++;
        if (i >= s.size() || s[i] < '0' || s[i] > '9')
            return;
        unsigned long long v = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            if (v <= UINT_MAX)
                v = v * 10 + (unsigned)(s[i] - '0');
            i++;
        }
        counts->lineCounts[k] = v > UINT_MAX ? UINT_MAX : (unsigned)v;
    }
}

// The field walk: fields are taken by position; an empty field moves the
// position on without a rule.
static LineResult recordLine(std::string_view line, ErrCounts *counts)
{
    initRecord(); // a line with an empty file field starts from the defaults too
    const char *f = line.data();
    const char *end = f + line.size();
    bool more = true;
    bool lineCountLine = false;
    int p = 0;
    for (;;) {
        if (p == 11) {
            addRecord(counts);
            return LINE_DONE;
        }
        if (p == 14)
            return LINE_ABANDON;
        std::string_view field;
        for (;;) {
            if (!more) {
                addRecord(counts);
                return LINE_DONE;
            }
            const char *sep = static_cast<const char *>(std::memchr(f, '\001', (size_t)(end - f)));
            const char *fe = sep != nullptr ? sep : end;
            field = std::string_view(f, (size_t)(fe - f));
            if (sep != nullptr)
                f = sep + 1;
            else
                more = false;
            if (!field.empty())
                break;
            p++;
        }
        if (p > 14)
            return LINE_ABANDON;
        switch (p) {
        case 0:
            cur.Srcfile.assign(field);
            p = 1;
            break;
        case 1:
            if (field == "LineCounts") {
                lineCountLine = true;
                p = 13;
            } else {
                int t = errTypeNumber(field);
                if (t < 0)
                    return LINE_ABANDON;
                cur.Type = t;
                p = 2;
            }
            break;
        case 2:
            cur.MsgId.assign(field);
            p = 3;
            break;
        case 3:
            if (field[0] < '0' || field[0] > '9')
                return LINE_ABANDON;
            cur.Srcline = leadingInt(field);
            p = 4;
            break;
        case 4:
            cur.Errtxt.assign(field);
            for (char &c : cur.Errtxt)
                if (c == '\002')
                    c = '\n';
            p = 5;
            break;
        case 5:
            if (field.starts_with("ISO") || field.starts_with("XPG")) {
                cur.Stdref.assign(field);
                cur.SubClass |= SUB_STANDARD;
            }
            p = 6;
            break;
        case 6:
            cur.Class = errClassNumber(field);
            p = 7;
            break;
        case 7:
            if (field.find("consequential error ????") != std::string_view::npos)
                return LINE_DONE;
            cur.Errmsg.assign(field);
            p = 8;
            break;
        case 8:
            cur.Reason[cur.Reason_cnt] = "See std section: ";
            cur.Reason[cur.Reason_cnt] += field;
            p = 9;
            break;
        case 9: {
            int c = errClassNumber(field);
            std::string &label = cur.Reason[cur.Reason_cnt];
            if (c == 4) {
                label = "Tokenization";
                if (cur.Class != 4)
                    cur.SubClass |= SUB_TOKENIZATION;
            }
            label += "  class: ";
            label += qv_ErrClasses[c];
            p = 10;
            break;
        }
        case 10:
            cur.Reasontxt[cur.Reason_cnt].assign(field);
            cur.Reason_cnt++;
            p = cur.Reason_cnt == QV_MAX_REASONS ? 11 : 8;
            break;
        case 11:
            addRecord(counts);
            return LINE_DONE;
        case 13:
            // Only the line-count line reads numbers here; a diagnostic
            // whose stray fields reach this position is malformed.
            if (!lineCountLine)
                return LINE_ABANDON;
            readLineCounts(field, counts);
            return LINE_DONE;
        default: // 12, and 14 reached through empty fields
            return LINE_ABANDON;
        }
    }
}

static void unrecoverableLine(std::string_view line, ErrCounts *counts)
{
    initRecord();
    cur.Type = 2;
    cur.Errmsg = "Fatal processing error";
    cur.Reason[0] = "Fatal processing error";
    cur.Reasontxt[0].assign(line);
    cur.Reason_cnt = 1;
    addRecord(counts);
}

static bool isToolLine(std::string_view line)
{
    return line.starts_with("tchk:") || line.starts_with("tdfc:") || line.starts_with("tot_o:");
}

static void addCounts(ErrCounts &to, const ErrCounts &c)
{
    to.records += c.records;
    to.standard += c.standard;
    to.warnings += c.warnings;
    to.errors += c.errors;
    to.fatals += c.fatals;
    to.unknown += c.unknown;
    to.syntax += c.syntax;
    to.portability += c.portability;
    to.implementation += c.implementation;
    to.tokenization += c.tokenization;
    to.codeset += c.codeset;
    for (int i = 0; i < 4; i++)
        to.lineCounts[i] += c.lineCounts[i];
}

int readFile(const char *path)
{
    FILE *fp = std::fopen(path, "r");
    if (fp == nullptr) {
        Tcl_AppendElement(Tinterp, Tcl_PosixError(Tinterp));
        return 0;
    }
    std::setvbuf(fp, nullptr, _IOFBF, 1 << 16);
    ErrCounts counts{};
    bool toolLines = false;
    bool abandoned = false;
    try {
        std::string derived(path);
        mapName(derived);
        const char *fileName = qv_FileTableAdd(derived.c_str());
        InputFile = fileName;
        lastFile = nullptr;

        // Pieces of at most 2047 bytes; a longer line is handled piece by piece.
        char buf[2048];
        while (!abandoned && std::fgets(buf, sizeof buf, fp) != nullptr) {
            size_t len = std::strlen(buf);
            if (len > 0 && buf[len - 1] == '\n')
                len--;
            if (len == 0)
                continue;
            std::string_view line(buf, len);
            if (line[0] == '@')
                abandoned = recordLine(line.substr(1), &counts) == LINE_ABANDON;
            else if (line == "Unable to recover from this error")
                unrecoverableLine(line, &counts);
            else if (isToolLine(line)) {
                Tcl_AppendElement(Tinterp, std::string(line).c_str());
                toolLines = true;
            }
        }
        std::fclose(fp);
        fp = nullptr;
        if (abandoned)
            return 1;
        if (Tcl_FindHashEntry(&FileTab, fileName) == nullptr) {
            ErrCounts *kept = new ErrCounts(counts);
            int isNew;
            Tcl_SetHashValue(Tcl_CreateHashEntry(&FileTab, fileName, &isNew), kept);
            addCounts(Totals, counts);
        }
    } catch (const std::bad_alloc &) {
        if (fp != nullptr)
            std::fclose(fp);
        Tcl_AppendElement(Tinterp, std::strerror(ENOMEM));
        return 0;
    }
    return toolLines ? 0 : 1;
}

// ---------------------------------------------------------------------------
// Reset.

void freeRecList()
{
    if (!ErrDBReady)
        return;
    Tcl_HashSearch search;
    for (Tcl_HashEntry *e = Tcl_FirstHashEntry(&EXPerrTab, &search); e != nullptr;
         e = Tcl_NextHashEntry(&search)) {
        ExpMessage *exp = static_cast<ExpMessage *>(Tcl_GetHashValue(e));
        if (exp != nullptr) {
            DArrayDestroy(exp->records);
            delete exp;
        }
    }
    for (Tcl_HashEntry *e = Tcl_FirstHashEntry(&UXPerrTab, &search); e != nullptr;
         e = Tcl_NextHashEntry(&search))
        DArrayDestroy(static_cast<DArray *>(Tcl_GetHashValue(e)));
    for (Tcl_HashEntry *e = Tcl_FirstHashEntry(&FileTab, &search); e != nullptr;
         e = Tcl_NextHashEntry(&search))
        delete static_cast<ErrCounts *>(Tcl_GetHashValue(e));
    Tcl_DeleteHashTable(&EXPerrTab);
    Tcl_DeleteHashTable(&UXPerrTab);
    Tcl_DeleteHashTable(&FileTab);
    Tcl_DeleteHashTable(&ReasonTab);
    Tcl_DeleteHashTable(&StringPool);
    std::vector<const ErrRecord *>().swap(instanceSlots);
    instanceUsed = 0;
    recBlocks.clear();
    recBlocks.shrink_to_fit();
    textBlocks.clear();
    textBlocks.shrink_to_fit();
    textFree = nullptr;
    textLeft = 0;
    RecList = RecListTail = nullptr;
    ErrDBReady = false;
}

void initErrorDB()
{
    freeRecList();
    Tcl_InitHashTable(&UXPerrTab, TCL_STRING_KEYS);
    Tcl_InitHashTable(&EXPerrTab, TCL_STRING_KEYS);
    Tcl_InitHashTable(&ReasonTab, TCL_STRING_KEYS);
    Tcl_InitHashTable(&StringPool, TCL_STRING_KEYS);
    Tcl_InitHashTable(&FileTab, TCL_ONE_WORD_KEYS);
    qv_FileTableClear();
    if (filterReady) {
        Tcl_DeleteHashTable(&Filter_FileTable);
        filterReady = false;
    }
    lastFile = nullptr;
    UXPtotal = EXPtotal = 0;
    Totals = ErrCounts{};
    recno = 0;
    ErrDBReady = true;
}
