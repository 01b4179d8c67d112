#include "msgdb/reader.h"

#include "common/file_names.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include <sys/stat.h>

#include "common/arena.h"
#include "common/file_table.h"
#include "common/hash.h"
#include "common/line_reader.h"
#include "msgdb/fast.h"
#include "msgdb/msgdb.h"


// ---------------------------------------------------------------------------
// Storage: see MsgDatabase.

static const size_t BLOCK_BYTES = 4u << 20;
static const size_t REC_BLOCK = BLOCK_BYTES / sizeof(ErrRecord);

static const char *storeText(MsgDatabase &db, std::string_view s)
{
    return s.empty() ? "" : arenaStore(db.texts, s);
}

static ErrRecord *newRecordSlot(MsgDatabase &db)
{
    // A record that failed after its slot was made leaves the block in place.
    if (db.recno == db.recBlocks.size() * REC_BLOCK) {
        db.recBlocks.reserve(db.recBlocks.size() + 1); // no block may be lost to a failed push
        db.recBlocks.push_back(arenaBlock(BLOCK_BYTES));
    }
    return reinterpret_cast<ErrRecord *>(db.recBlocks.back().get()) + db.recno % REC_BLOCK;
}

ErrRecord *getRecPtr(const MsgDatabase &db, long n)
{
    if (n < 1 || (unsigned long)n > db.recno)
        return nullptr;
    unsigned long i = (unsigned long)n - 1;
    return reinterpret_cast<ErrRecord *>(db.recBlocks[i / REC_BLOCK].get()) + i % REC_BLOCK;
}

// ---------------------------------------------------------------------------
// String tables keyed by text (StrTab).

static uint64_t hashText(std::string_view s)
{
    return qv_hashText(s.data(), s.size());
}

static const char *poolString(MsgDatabase &db, std::string_view s)
{
    return s.empty() ? "" : strTabText(db.StringPool, db.keys, s, (uint32_t)hashText(s));
}

ExpMessage *findExpanded(MsgDatabase &db, const char *message)
{
    std::string_view s(message);
    StrSlot *slot = strTabFind(db.EXPerrTab, s, (uint32_t)hashText(s));
    return slot != nullptr ? static_cast<ExpMessage *>(slot->value) : nullptr;
}

// ---------------------------------------------------------------------------
// InstanceTab: the identities seen. Every part of an identity is one pointer
// per text (interned file name, table keys), so identities compare as tuples
// of pointers. The hash is made of the texts' own hashes, so that the slot
// can be fetched ahead while the texts are looked up.

static uint32_t identityHash(const char *file, int line, uint64_t message, const uint64_t *reasons, int n)
{
    uint64_t h = (uint64_t)(uintptr_t)file * 0x9E3779B97F4A7C15ull;
    h = (h ^ (uint32_t)line) * 0xFF51AFD7ED558CCDull;
    h = (h ^ message) * 0xC4CEB9FE1A85EC53ull;
    for (int i = 0; i < n; i++)
        h = (h ^ (h >> 29) ^ reasons[i]) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    return (uint32_t)h;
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

static size_t instanceSlot(const MsgDatabase &db, const ErrRecord *r, uint32_t h)
{
    size_t mask = db.instanceSlots.size() - 1;
    size_t i = h & mask;
    while (db.instanceSlots[i].number != 0 &&
           (db.instanceSlots[i].hash != h || !sameIdentity(getRecPtr(db, db.instanceSlots[i].number), r)))
        i = (i + 1) & mask;
    return i;
}

static void instanceGrow(MsgDatabase &db)
{
    SlotVector<InstanceSlot> old(db.instanceSlots.size() * 2, InstanceSlot{0, 0});
    old.swap(db.instanceSlots);
    size_t mask = db.instanceSlots.size() - 1;
    for (const InstanceSlot &o : old) {
        if (o.number == 0)
            continue;
        size_t i = o.hash & mask;
        while (db.instanceSlots[i].number != 0)
            i = (i + 1) & mask;
        db.instanceSlots[i] = o;
    }
}

// ---------------------------------------------------------------------------
// Words and names.

static constexpr std::string_view typeWords[3] = {qv_ErrTypes[0], qv_ErrTypes[1], qv_ErrTypes[2]};
static constexpr std::string_view classWords[6] = {qv_ErrClasses[0], qv_ErrClasses[1], qv_ErrClasses[2],
                                               qv_ErrClasses[3], qv_ErrClasses[4], qv_ErrClasses[5]};

static int errTypeNumber(std::string_view word)
{
    for (int i = 0; i < 3; i++)
        if (word == typeWords[i])
            return i;
    return -1;
}

static int errClassNumber(std::string_view word)
{
    // Classes 1 to 5 by the length of their word (-1: shared), so that a
    // field costs one comparison.
    struct ByLength {
        int number[32] = {};
    };
    static const ByLength byLength = [] {
        ByLength t;
        for (int i = 1; i < 6; i++) {
            size_t n = classWords[i].size();
            if (n < 32)
                t.number[n] = t.number[n] == 0 ? i : -1;
        }
        return t;
    }();
    int i = word.size() < 32 ? byLength.number[word.size()] : -1;
    if (i > 0)
        return word == classWords[i] ? i : 0;
    if (i < 0)
        for (int j = 1; j < 6; j++)
            if (word == classWords[j])
                return j;
    return 0;
}

void setLoadSource(MsgDatabase &db, const char *path, const char *source)
{
    db.loadPath = path != nullptr ? path : "";
    db.loadSource = source != nullptr ? source : "";
    db.loadDir = qv_SourceDir(db.loadSource);
}

std::string &mapName(const MsgDatabase &db, std::string &name)
{
    if (!db.loadSource.empty() && name == db.loadPath)
        return name = db.loadSource;
    static const char ext[] = ".qve";
    const size_t n = sizeof ext - 1;
    if (name.size() >= n && name.compare(name.size() - n, n, ext) == 0)
        name.replace(name.size() - n, n, ".c");
    return name;
}

Tcl_HashTable *filterFileTable(MsgDatabase &db)
{
    if (!db.filterReady) {
        Tcl_InitHashTable(&db.Filter_FileTable, TCL_ONE_WORD_KEYS);
        db.filterReady = true;
    }
    return &db.Filter_FileTable;
}

// ---------------------------------------------------------------------------
// The current record (CurrentRecord).
//
// Records are stored a batch at a time: the table slots a batch needs are
// fetched from memory together, where one record at a time would wait for
// each in turn. The batch's texts point into the reader's buffer, so the
// batch is stored before the buffer moves.

static void clearReason(MsgDatabase &db, int i)
{
    CurrentRecord *cur = db.cur;
    cur->Reason[i] = nullptr;
    cur->ReasonSection[i] = {};
    cur->ReasonClass[i] = -1;
}

static void initRecord(MsgDatabase &db)
{
    CurrentRecord *cur = db.cur;
    cur->Srcfile = db.inputFileView;
    cur->MsgId = {};
    cur->Srcline = 0;
    cur->Class = 0;
    cur->SubClass = 0;
    cur->Type = 2;
    cur->Stdref = "None";
    cur->Errmsg = "** RECORD PROCESSING ERROR **";
    cur->Errtxt = {};
    // Each reason slot is cleared when the walk reaches it.
    clearReason(db, 0);
    cur->Reason_cnt = 0;
    cur->expFormed = false;
}

static const char *recordFile(MsgDatabase &db)
{
    const CurrentRecord *cur = db.cur;
    if (db.lastFile == nullptr || cur->Srcfile != db.lastSrcfile) {
        db.lastSrcfile.assign(cur->Srcfile);
        // The default is the source's own name, already the caller's; a
        // record of the source names files from the source's directory.
        db.lastFile = cur->Srcfile.data() == db.inputFileView.data()
                       ? db.InputFile
                       : qv_FileTableAdd(*db.files, qv_FileNamed(*db.files, db.loadSource.empty() ? "" : db.loadDir, cur->Srcfile));
    }
    return db.lastFile;
}

// Quoted parts of a message become [*]; two quotes in a row stay.
static void unexpandMessage(std::string &out, std::string_view msg)
{
    size_t i = 0, n = msg.size();
    while (i < n) {
        size_t q = msg.find('\'', i);
        if (q == std::string_view::npos) {
            out.append(msg, i, n - i);
            return;
        }
        out.append(msg, i, q - i);
        if (q + 1 < n && msg[q + 1] == '\'') {
            out += "''";
            i = q + 2;
        } else {
            out += "[*]";
            size_t close = msg.find('\'', q + 1);
            i = close == std::string_view::npos ? n : close + 1;
        }
    }
}


// The expanded message of the current record, and its hash; the slot it
// hashes to is fetched ahead while the rest of the line is read.
static void formExpanded(MsgDatabase &db)
{
    CurrentRecord *cur = db.cur;
    const std::string_view word = typeWords[cur->Type];
    std::string &exp = cur->expanded;
    // Written in place: the buffer only ever grows to the longest message.
    exp.resize(word.size() + 2 + cur->Errmsg.size());
    char *p = exp.data();
    std::memcpy(p, word.data(), word.size());
    p += word.size();
    *p++ = ':';
    *p++ = ' ';
    std::memcpy(p, cur->Errmsg.data(), cur->Errmsg.size());
    cur->expHash = hashText(exp);
    cur->expFormed = true;
    if (!db.EXPerrTab.slots.empty())
        prefetch(&db.EXPerrTab.slots[(uint32_t)cur->expHash & (db.EXPerrTab.slots.size() - 1)]);
}

// The EXPerrTab entry of a record's message, created when new together with
// its place in UXPerrTab. An entry and its key are one piece of a pool, so
// that finding it touches little memory.
static ExpMessage *expandedEntry(MsgDatabase &db, const CurrentRecord &r)
{
    const std::string &expBuf = r.expanded;
    uint32_t h = (uint32_t)r.expHash;
    if (StrSlot *slot = strTabFind(db.EXPerrTab, expBuf, h))
        return static_cast<ExpMessage *>(slot->value);

    // Room first: a failure past this point would leave a form without a
    // way back to its messages.
    strTabReserve(db.EXPerrTab);
    char *block = arenaAlloc(db.messages, sizeof(ExpMessage) + expBuf.size() + 1, alignof(ExpMessage));
    ExpMessage *exp = reinterpret_cast<ExpMessage *>(block);
    char *key = block + sizeof(ExpMessage);
    std::memcpy(key, expBuf.c_str(), expBuf.size() + 1);
    db.uxpBuf.assign(qv_ErrTypes[r.Type]);
    db.uxpBuf += ": ";
    unexpandMessage(db.uxpBuf, r.Errmsg);
    int created;
    Tcl_HashEntry *u = Tcl_CreateHashEntry(&db.UXPerrTab, db.uxpBuf.c_str(), &created);
    if (created) {
        ExpForms *forms = nullptr;
        try {
            forms = reinterpret_cast<ExpForms *>(arenaAlloc(db.messages, sizeof(ExpForms), alignof(ExpForms)));
        } catch (const std::bad_alloc &) {
            Tcl_DeleteHashEntry(u);
            throw;
        }
        *forms = ExpForms{nullptr, 0, 0};
        Tcl_SetHashValue(u, forms);
        db.UXPtotal++;
    }
    *exp = ExpMessage{key, u, nullptr, 0};
    strTabAdd(db.EXPerrTab, std::string_view(key, expBuf.size()), h, exp);
    db.EXPtotal++;
    return exp;
}

// The label of a reason: "See std section: " and its section, then "  class: "
// and its class word; a Tokenization reason is labelled by its class alone.
// Labels repeat across records and are made once per section and class.
static const char *reasonLabel(MsgDatabase &db, std::string_view section, int c)
{
    static const char tokenization[] = "Tokenization  class: Tokenization";
    if (c == 4)
        return tokenization;
    uint32_t h = (uint32_t)hashText(section);
    const char **labels;
    if (StrSlot *slot = strTabFind(db.LabelTab, section, h)) {
        labels = static_cast<const char **>(slot->value);
    } else {
        strTabReserve(db.LabelTab);
        labels = reinterpret_cast<const char **>(arenaAlloc(db.keys, 7 * sizeof(const char *), alignof(const char *)));
        for (int i = 0; i < 7; i++)
            labels[i] = nullptr;
        strTabAdd(db.LabelTab, std::string_view(arenaStore(db.keys, section), section.size()), h, labels);
    }
    const char *&label = labels[c + 1];
    if (label == nullptr) {
        std::string text;
        if (!section.empty()) {
            text = "See std section: ";
            text += section;
        }
        if (c >= 0) {
            text += "  class: ";
            text += qv_ErrClasses[c];
        }
        label = text.empty() ? "" : arenaStore(db.keys, text);
    }
    return label;
}

// Queues the current record to be stored with its batch: what can be known
// of it without the tables is made now, and the table slots it will need
// are fetched ahead.
static void addRecord(MsgDatabase &db)
{
    CurrentRecord *cur = db.cur;
    const int n = cur->Reason_cnt;
    if (!cur->expFormed)
        formExpanded(db);
    cur->file = recordFile(db);
    for (int i = 0; i < n; i++)
        cur->textHash[i] = hashText(cur->Reasontxt[i]);
    cur->identity = identityHash(cur->file, cur->Srcline, cur->expHash, cur->textHash, n);
    if (!db.instanceSlots.empty())
        prefetch(&db.instanceSlots[cur->identity & (db.instanceSlots.size() - 1)]);
    db.cur = &db.batch[++db.batchUsed];
}

// Stores a queued record; a duplicate identity is dropped. Running out of
// memory throws, leaving what was stored before consistent.
static void storeRecord(MsgDatabase &db, CurrentRecord &c, ErrCounts *counts)
{
    const int n = c.Reason_cnt;
    const uint32_t h = c.identity;
    ExpMessage *exp = expandedEntry(db, c);
    const char *reasonTexts[QV_MAX_REASONS];
    for (int i = 0; i < n; i++)
        reasonTexts[i] = strTabText(db.ReasonTab, db.keys, c.Reasontxt[i], (uint32_t)c.textHash[i]);
    if (db.instanceSlots.empty())
        db.instanceSlots.assign(1024, InstanceSlot{0, 0});
    ErrRecord r{};
    r.file = c.file;
    r.line = c.Srcline;
    r.expanded = exp;
    r.reasonCount = (unsigned char)n;
    r.reasonTexts = reasonTexts;
    size_t slot = instanceSlot(db, &r, h);
    if (db.instanceSlots[slot].number != 0)
        return; // a duplicate diagnostic: dropped without a word

    r.unexpanded = exp->unexpanded;
    r.errClass = (unsigned char)c.Class;
    r.subClass = (unsigned char)c.SubClass;
    r.type = (unsigned char)c.Type;
    r.msgid = poolString(db, c.MsgId);
    r.stdref = c.Stdref == "None" ? "None" : poolString(db, c.Stdref);
    r.srctxt = storeText(db, c.Errtxt);
    static const char *const noReasons[1] = {nullptr};
    r.reasons = r.reasonTexts = noReasons;
    if (n > 0) {
        // Labels first, then texts, in one piece beside the texts.
        const char **both =
            reinterpret_cast<const char **>(arenaAlloc(db.texts, 2 * (size_t)n * sizeof(const char *), alignof(const char *)));
        for (int i = 0; i < n; i++) {
            both[i] = c.Reason[i] != nullptr ? c.Reason[i] : reasonLabel(db, c.ReasonSection[i], c.ReasonClass[i]);
            both[n + i] = reasonTexts[i];
        }
        r.reasons = both;
        r.reasonTexts = both + n;
    }

    // Make every room first, so that a failure links nothing.
    ExpForms *forms = static_cast<ExpForms *>(Tcl_GetHashValue(exp->unexpanded));
    if (exp->count == 0 && forms->count == forms->capacity) {
        // In the pool like the entries: the arrays left behind add up to
        // less than the last one.
        unsigned capacity = forms->capacity ? forms->capacity * 2 : 4;
        ExpMessage **items = reinterpret_cast<ExpMessage **>(
            arenaAlloc(db.messages, capacity * sizeof(ExpMessage *), alignof(ExpMessage *)));
        if (forms->count > 0)
            std::memcpy(items, forms->items, forms->count * sizeof(ExpMessage *));
        forms->items = items;
        forms->capacity = capacity;
    }
    ErrRecord *rec = newRecordSlot(db);
    if ((db.instanceUsed + 1) * 2 > db.instanceSlots.size()) {
        instanceGrow(db);
        slot = instanceSlot(db, &r, h);
    }

    *rec = r;
    rec->number = db.recno + 1;
    db.instanceSlots[slot] = InstanceSlot{h, rec->number};
    db.instanceUsed++;
    rec->prevSame = exp->last;
    if (exp->count == 0) // the message's first record puts it in the list of its form
        forms->items[forms->count++] = exp;
    exp->last = rec;
    exp->count++;
    if (db.RecListTail != nullptr)
        db.RecListTail->next = rec;
    else
        db.RecList = rec;
    db.RecListTail = rec;

    // Counted by table rather than by branches: types and classes come in
    // no order the processor could guess.
    unsigned *const byType[3] = {&counts->warnings, &counts->errors, &counts->fatals};
    unsigned *const byClass[6] = {&counts->unknown,        &counts->syntax,       &counts->portability,
                                  &counts->implementation, &counts->tokenization, &counts->codeset};
    counts->records++;
    (*byType[rec->type])++;
    (*byClass[rec->errClass])++;
    counts->standard += (rec->subClass & SUB_STANDARD) != 0;
    counts->tokenization += (rec->subClass & SUB_TOKENIZATION) != 0;
    db.recno++;
}

// Stores the queued records in order. Their messages' entries are fetched
// first, together; the batch is emptied even when storing fails.
static void flushRecords(MsgDatabase &db, ErrCounts *counts)
{
    const int n = db.batchUsed;
    db.batchUsed = 0;
    db.cur = &db.batch[0];
    if (!db.EXPerrTab.slots.empty()) {
        const size_t mask = db.EXPerrTab.slots.size() - 1;
        for (int i = 0; i < n; i++) {
            const StrSlot &slot = db.EXPerrTab.slots[(uint32_t)db.batch[i].expHash & mask];
            if (slot.value != nullptr) {
                // The entry and the start of its key, compared next.
                prefetch(slot.value);
                prefetch(static_cast<const char *>(slot.value) + 64);
            }
        }
    }
    for (int i = 0; i < n; i++)
        storeRecord(db, db.batch[i], counts);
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
        if (v <= INT_MAX)
            v = v * 10 + (c - '0');
    }
    return v > INT_MAX ? INT_MAX : (int)v;
}

// The separators of a line, found 64 bytes at a time. The reader's buffer
// has room past its end for the last block of a line.
static const size_t SCAN_BLOCK = SEP_BLOCK, SCAN_PAD = SCAN_BLOCK;

struct SepScan {
    const char *block;
    const char *end;
    uint64_t bits; // separators of the block not yet taken
    bool plain;    // the plain scan (QV_PLAIN=1)

    inline char *next();
};

static inline void sepStart(SepScan &s, const char *line, const char *end)
{
    s.block = line;
    s.end = end;
    s.plain = qv_plain();
    s.bits = line < end ? sepBits(line, end, s.plain) : 0;
}

// The next separator, or the end of the line when there is none.
static inline const char *sepNext(SepScan &s)
{
    while (s.bits == 0) {
        s.block += SCAN_BLOCK;
        if (s.block >= s.end)
            return s.end;
        s.bits = sepBits(s.block, s.end, s.plain);
    }
    unsigned i = (unsigned)__builtin_ctzll(s.bits);
    s.bits &= s.bits - 1;
    return s.block + i;
}

// The line is the reader's own buffer: the record walk may write to it.
inline char *SepScan::next()
{
    return const_cast<char *>(sepNext(*this));
}

// The record's fields as the walk of common/record.h names them, into the
// current record. The line is the reader's own buffer: the source text's
// line breaks are restored in place.
struct FieldVisitor {
    MsgDatabase &db;
    ErrCounts *lineCounts;

    template <int name> [[gnu::always_inline]] RecordStep field(int reason, char *fs, char *fe)
    {
        CurrentRecord *cur = db.cur;
        std::string_view field(fs, (size_t)(fe - fs));
        if constexpr (name == REC_FILE) {
            cur->Srcfile = field;
        } else if constexpr (name == REC_TYPE) {
            int t = errTypeNumber(field);
            if (t < 0)
                return REC_STEP_MALFORMED;
            cur->Type = t;
        } else if constexpr (name == REC_MSGID) {
            cur->MsgId = field;
        } else if constexpr (name == REC_LINE) {
            if (field[0] < '0' || field[0] > '9')
                return REC_STEP_MALFORMED;
            cur->Srcline = leadingInt(field);
        } else if constexpr (name == REC_SOURCE) {
            for (char *c = fs; (c = static_cast<char *>(std::memchr(c, REC_LINE_BREAK, (size_t)(fe - c)))) != nullptr; c++)
                *c = '\n';
            cur->Errtxt = field;
        } else if constexpr (name == REC_STDREF) {
            if (field.starts_with("ISO") || field.starts_with("XPG")) {
                cur->Stdref = field;
                cur->SubClass |= SUB_STANDARD;
            }
        } else if constexpr (name == REC_CLASS) {
            cur->Class = errClassNumber(field);
        } else if constexpr (name == REC_MESSAGE) {
            if (field.find("consequential error ????") != std::string_view::npos)
                return REC_STEP_END;
            cur->Errmsg = field;
            formExpanded(db);
        } else if constexpr (name == REC_REASON_SECTION) {
            cur->ReasonSection[reason] = field;
        } else if constexpr (name == REC_REASON_CLASS) {
            int c = errClassNumber(field);
            if (c == 4 && cur->Class != 4)
                cur->SubClass |= SUB_TOKENIZATION;
            cur->ReasonClass[reason] = c;
        } else {
            static_assert(name == REC_REASON_TEXT);
            cur->Reasontxt[reason] = field;
            cur->Reason_cnt = reason + 1;
            if (cur->Reason_cnt < QV_MAX_REASONS)
                clearReason(db, cur->Reason_cnt);
        }
        return REC_STEP_ON;
    }

    void counts(std::string_view numbers) { recordReadCounts(numbers, lineCounts->lineCounts); }
};

static LineResult recordFields(MsgDatabase &db, char *line, size_t len, ErrCounts *counts)
{
    initRecord(db); // a line with an empty file field starts from the defaults too
    char *end = line + len;
    SepScan scan;
    sepStart(scan, line, end);
    FieldVisitor visit{db, counts};
    switch (recordWalk(line, end, scan, visit)) {
    case RECORD_WHOLE:
        addRecord(db);
        return LINE_DONE;
    case RECORD_ENDED:
        return LINE_DONE;
    default:
        return LINE_ABANDON;
    }
}

// A malformed record ends the reading of its file: the first one is kept,
// as it stood in the file, so that the file's reader can be told where.
static LineResult recordLine(MsgDatabase &db, char *line, size_t len, ErrCounts *counts)
{
    LineResult r = recordFields(db, line, len, counts);
    if (r == LINE_ABANDON && db.malformedRecord.empty()) {
        db.malformedRecord.assign("@").append(line, len < 200 ? len : 200);
        for (char &c : db.malformedRecord)
            if (c == '\n')
                c = REC_LINE_BREAK;
    }
    return r;
}

static void unrecoverableLine(MsgDatabase &db, std::string_view line)
{
    CurrentRecord *cur = db.cur;
    initRecord(db);
    cur->Type = 2;
    cur->Errmsg = "Fatal processing error";
    cur->Reason[0] = "Fatal processing error";
    cur->Reasontxt[0] = line;
    cur->Reason_cnt = 1;
    addRecord(db);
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

// Reads the file as a run of pieces of at most REC_LINE_MAX bytes: a line,
// without its newline, or the next bytes of a longer one.
static const size_t PIECE = REC_LINE_MAX, READ_BLOCK = 1 << 20;

int readFile(MsgDatabase &db, const char *path)
{
    FILE *fp = std::fopen(path, "rb");
    if (fp == nullptr) {
        Tcl_AppendElement(db.Tinterp, Tcl_PosixError(db.Tinterp));
        return 0;
    }
    ErrCounts counts{};
    bool toolLines = false;
    bool abandoned = false;
    try {
        std::string derived(path);
        mapName(db, derived);
        const char *fileName = qv_FileTableAdd(*db.files, qv_FileNamed(*db.files, "", derived));
        db.InputFile = fileName;
        db.inputFileView = fileName;
        db.lastFile = nullptr;

        // Zeroed, with room for the separator scan past the last line. A
        // file smaller than a block gets a block of its size (a piece's
        // room at least): a load of many small files would spend its time
        // clearing megabytes it never reads.
        struct stat st;
        size_t size = READ_BLOCK;
        if (fstat(fileno(fp), &st) == 0 && st.st_size >= 0 && (unsigned long long)st.st_size < READ_BLOCK)
            size = std::max((size_t)st.st_size + 1, 2 * PIECE);
        std::unique_ptr<char[]> buf(new char[size + SCAN_PAD]());
        LineReader reader;
        reader.fp = fp;
        reader.block = buf.get();
        reader.size = size;
        reader.limit = PIECE;
        reader.keepEnd = false;
        // A long line's rest is dropped (the default): taken as a line of its
        // own, a part that happened to begin with "@" would be read as a
        // record and could abandon the file.
        // The texts of a record are C strings: a line ends at a NUL byte, or
        // a message would be listed under a text that finds nothing.
        reader.nulEnds = true;
        // The batch's texts are in the buffer: they are stored before it moves.
        struct Load {
            MsgDatabase *db;
            ErrCounts *counts;
        } load{&db, &counts};
        reader.beforeRefill = [](void *data) {
            Load *l = static_cast<Load *>(data);
            flushRecords(*l->db, l->counts);
        };
        reader.refillData = &load;
        db.batchUsed = 0;
        db.cur = &db.batch[0];
        LinePiece piece;
        while (!abandoned) {
            if (db.batchUsed == MSGDB_BATCH)
                flushRecords(db, &counts);
            if (!lineNext(&reader, &piece))
                break;
            size_t len = piece.len;
            if (len == 0)
                continue;
            std::string_view line(piece.text, len);
            if (line[0] == REC_START)
                abandoned = recordLine(db, piece.text + 1, len - 1, &counts) == LINE_ABANDON;
            else if (line == "Unable to recover from this error")
                unrecoverableLine(db, line);
            else if (isToolLine(line)) {
                Tcl_AppendElement(db.Tinterp, std::string(line).c_str());
                toolLines = true;
            }
        }
        flushRecords(db, &counts);
        if (reader.error != 0) {
            errno = reader.error;
            Tcl_AppendElement(db.Tinterp, Tcl_PosixError(db.Tinterp));
            std::fclose(fp);
            return 0;
        }
        std::fclose(fp);
        fp = nullptr;
        if (abandoned)
            return 1;
        if (Tcl_FindHashEntry(&db.FileTab, fileName) == nullptr) {
            ErrCounts *kept = new ErrCounts(counts);
            int isNew;
            Tcl_SetHashValue(Tcl_CreateHashEntry(&db.FileTab, fileName, &isNew), kept);
            addCounts(db.Totals, counts);
        }
    } catch (const std::bad_alloc &) {
        if (fp != nullptr)
            std::fclose(fp);
        Tcl_AppendElement(db.Tinterp, std::strerror(ENOMEM));
        return 0;
    }
    return toolLines ? 0 : 1;
}

// ---------------------------------------------------------------------------
// Reset.

static void freeFilter(MsgDatabase &db)
{
    if (db.filterReady)
        Tcl_DeleteHashTable(&db.Filter_FileTable);
    db.filterReady = false;
}

void freeRecList(MsgDatabase &db)
{
    if (!db.ErrDBReady)
        return;
    Tcl_HashSearch search;
    for (Tcl_HashEntry *e = Tcl_FirstHashEntry(&db.FileTab, &search); e != nullptr;
         e = Tcl_NextHashEntry(&search))
        delete static_cast<ErrCounts *>(Tcl_GetHashValue(e));
    strTabClear(db.EXPerrTab);
    Tcl_DeleteHashTable(&db.UXPerrTab);
    Tcl_DeleteHashTable(&db.FileTab);
    strTabClear(db.ReasonTab);
    strTabClear(db.StringPool);
    strTabClear(db.LabelTab);
    SlotVector<InstanceSlot>().swap(db.instanceSlots);
    db.instanceUsed = 0;
    db.recBlocks.clear();
    db.recBlocks.shrink_to_fit();
    arenaClear(db.texts);
    arenaClear(db.keys);
    arenaClear(db.messages);
    db.RecList = db.RecListTail = nullptr;
    db.ErrDBReady = false;
}

void initErrorDB(MsgDatabase &db)
{
    freeRecList(db);
    Tcl_InitHashTable(&db.UXPerrTab, TCL_STRING_KEYS);
    Tcl_InitHashTable(&db.FileTab, TCL_ONE_WORD_KEYS);
    qv_FileTableClear(*db.files);
    freeFilter(db);
    db.lastFile = nullptr;
    db.UXPtotal = db.EXPtotal = 0;
    db.Totals = ErrCounts{};
    db.recno = 0;
    db.InputFile = "<no file>";
    db.ErrDBReady = true;
}

void freeErrorDB(MsgDatabase &db)
{
    freeRecList(db);
    freeFilter(db);
}
