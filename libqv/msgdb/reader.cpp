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

MsgDatabase qv_msgdb;

static Tcl_HashTable Filter_FileTable;
static bool filterReady = false;

// ---------------------------------------------------------------------------
// Storage. Records live in fixed blocks so that record n is found by
// arithmetic and never moves; texts are packed into large blocks.

static const size_t BLOCK_BYTES = 4u << 20;
static const size_t REC_BLOCK = BLOCK_BYTES / sizeof(ErrRecord);
static const size_t TEXT_BLOCK = BLOCK_BYTES;

static std::vector<ArenaBlock> recBlocks;

// Texts are packed one after another. The keys of the small tables have an
// arena of their own, so that they stay together in the cache.
static Arena texts{{}, TEXT_BLOCK};
static Arena keys{{}, 64u << 10};
// The entries of EXPerrTab with their keys, and the values of qv_msgdb.UXPerrTab.
static Arena messages{{}, BLOCK_BYTES};

static const char *storeText(std::string_view s)
{
    return s.empty() ? "" : arenaStore(texts, s);
}

static ErrRecord *newRecordSlot()
{
    // A record that failed after its slot was made leaves the block in place.
    if (qv_msgdb.recno == recBlocks.size() * REC_BLOCK) {
        recBlocks.reserve(recBlocks.size() + 1); // no block may be lost to a failed push
        recBlocks.push_back(arenaBlock(BLOCK_BYTES));
    }
    return reinterpret_cast<ErrRecord *>(recBlocks.back().get()) + qv_msgdb.recno % REC_BLOCK;
}

ErrRecord *getRecPtr(long n)
{
    if (n < 1 || (unsigned long)n > qv_msgdb.recno)
        return nullptr;
    unsigned long i = (unsigned long)n - 1;
    return reinterpret_cast<ErrRecord *>(recBlocks[i / REC_BLOCK].get()) + i % REC_BLOCK;
}

// ---------------------------------------------------------------------------
// String tables keyed by text: EXPerrTab, ReasonTab, and the pool of message
// ids, standard references and reason labels, which repeat across records.
// Open addressing over the hash and the entry; keys are stored once, so one
// text has one pointer for the life of the database.

struct StrSlot {
    uint32_t hash; // low half of the text's hash, which also places it
    uint32_t len;
    const char *key; // null: free
    void *value;
};

struct StrTab {
    SlotVector<StrSlot> slots;
    size_t used = 0;
};

static StrTab EXPerrTab;
static StrTab ReasonTab;
static StrTab StringPool;
// Reason labels by their section field: each value is the labels of that
// section by class number (one more slot for a reason without a class word).
static StrTab LabelTab;

static uint64_t hashText(std::string_view s)
{
    return qv_hashText(s.data(), s.size());
}

static StrSlot *strTabSlot(StrTab &t, std::string_view s, uint32_t h)
{
    size_t mask = t.slots.size() - 1;
    size_t i = h & mask;
    for (;;) {
        StrSlot &slot = t.slots[i];
        if (slot.key == nullptr ||
            (slot.hash == h && slot.len == s.size() && (s.empty() || std::memcmp(slot.key, s.data(), s.size()) == 0)))
            return &slot;
        i = (i + 1) & mask;
    }
}

static StrSlot *strTabFind(StrTab &t, std::string_view s, uint32_t h)
{
    if (t.slots.empty())
        return nullptr;
    StrSlot *slot = strTabSlot(t, s, h);
    return slot->key != nullptr ? slot : nullptr;
}

// Doubles the table's room.
static void strTabReserve(StrTab &t)
{
    SlotVector<StrSlot> old(t.slots.empty() ? 256 : t.slots.size() * 2, StrSlot{0, 0, nullptr, nullptr});
    old.swap(t.slots);
    for (const StrSlot &o : old)
        if (o.key != nullptr)
            *strTabSlot(t, std::string_view(o.key, o.len), o.hash) = o;
}

// Enters a key that is not in the table; the key's text must outlive it.
static void strTabAdd(StrTab &t, std::string_view key, uint32_t h, void *value)
{
    if ((t.used + 1) * 2 > t.slots.size())
        strTabReserve(t);
    *strTabSlot(t, key, h) = StrSlot{h, (uint32_t)key.size(), key.data(), value};
    t.used++;
}

// The table's one copy of s, whose hash is h.
static const char *strTabText(StrTab &t, std::string_view s, uint32_t h)
{
    if (StrSlot *slot = strTabFind(t, s, h))
        return slot->key;
    const char *key = arenaStore(keys, s);
    strTabAdd(t, std::string_view(key, s.size()), h, nullptr);
    return key;
}

static void strTabClear(StrTab &t)
{
    SlotVector<StrSlot>().swap(t.slots);
    t.used = 0;
}

static const char *poolString(std::string_view s)
{
    return s.empty() ? "" : strTabText(StringPool, s, (uint32_t)hashText(s));
}

ExpMessage *findExpanded(const char *message)
{
    std::string_view s(message);
    StrSlot *slot = strTabFind(EXPerrTab, s, (uint32_t)hashText(s));
    return slot != nullptr ? static_cast<ExpMessage *>(slot->value) : nullptr;
}

// ---------------------------------------------------------------------------
// InstanceTab: the identities seen. Every part of an identity is one pointer
// per text (interned file name, table keys), so identities compare as tuples
// of pointers. A slot holds the identity's hash and the record's number.
// The hash is made of the texts' own hashes, so that the slot can be fetched
// ahead while the texts are looked up.

struct InstanceSlot {
    uint32_t hash;
    uint32_t number; // 0: free
};

static SlotVector<InstanceSlot> instanceSlots;
static size_t instanceUsed = 0;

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

static size_t instanceSlot(const ErrRecord *r, uint32_t h)
{
    size_t mask = instanceSlots.size() - 1;
    size_t i = h & mask;
    while (instanceSlots[i].number != 0 &&
           (instanceSlots[i].hash != h || !sameIdentity(getRecPtr(instanceSlots[i].number), r)))
        i = (i + 1) & mask;
    return i;
}

static void instanceGrow()
{
    SlotVector<InstanceSlot> old(instanceSlots.size() * 2, InstanceSlot{0, 0});
    old.swap(instanceSlots);
    size_t mask = instanceSlots.size() - 1;
    for (const InstanceSlot &o : old) {
        if (o.number == 0)
            continue;
        size_t i = o.hash & mask;
        while (instanceSlots[i].number != 0)
            i = (i + 1) & mask;
        instanceSlots[i] = o;
    }
}

// ---------------------------------------------------------------------------
// Words and names.

static const std::string_view typeWords[3] = {qv_ErrTypes[0], qv_ErrTypes[1], qv_ErrTypes[2]};
static const std::string_view classWords[6] = {qv_ErrClasses[0], qv_ErrClasses[1], qv_ErrClasses[2],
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

// The loading file's source, when the caller named it: see setLoadSource.
static std::string loadPath, loadSource, loadDir;

void setLoadSource(const char *path, const char *source)
{
    loadPath = path != nullptr ? path : "";
    loadSource = source != nullptr ? source : "";
    loadDir = qv_SourceDir(loadSource);
}

std::string &mapName(std::string &name)
{
    if (!loadSource.empty() && name == loadPath)
        return name = loadSource;
    static const char ext[] = ".qve";
    const size_t n = sizeof ext - 1;
    if (name.size() >= n && name.compare(name.size() - n, n, ext) == 0)
        name.replace(name.size() - n, n, ".c");
    return name;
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
// The current record: the fields being collected while a line is read. The
// texts point into the line or at the defaults; values longer than the
// record's nominal widths are kept whole. A reason's label is made only when
// the record is stored, from its section field and class word.
//
// Records are stored a batch at a time: the table slots a batch needs are
// fetched from memory together, where one record at a time would wait for
// each in turn. The batch's texts point into the reader's buffer, so the
// batch is stored before the buffer moves.

struct CurrentRecord {
    std::string_view Srcfile;
    std::string_view MsgId;
    int Srcline;
    int Class;
    int SubClass;
    int Type;
    std::string_view Stdref;
    std::string_view Errmsg;
    std::string_view Errtxt;
    const char *Reason[QV_MAX_REASONS]; // a label given whole, or null: made from the two below
    std::string_view ReasonSection[QV_MAX_REASONS];
    int ReasonClass[QV_MAX_REASONS]; // -1: no class word
    std::string_view Reasontxt[QV_MAX_REASONS];
    int Reason_cnt;
    // Filled when the record is queued.
    std::string expanded; // the expanded message
    uint64_t expHash;
    bool expFormed;
    const char *file;
    uint64_t textHash[QV_MAX_REASONS];
    uint32_t identity;
};

static const int BATCH = 16;
static CurrentRecord batch[BATCH];
static int batchUsed = 0;
static CurrentRecord *cur = &batch[0];

// qv_msgdb.InputFile as a view, so that each record's default costs no strlen.
static std::string_view inputFileView;

static void clearReason(int i)
{
    cur->Reason[i] = nullptr;
    cur->ReasonSection[i] = {};
    cur->ReasonClass[i] = -1;
}

static void initRecord()
{
    cur->Srcfile = inputFileView;
    cur->MsgId = {};
    cur->Srcline = 0;
    cur->Class = 0;
    cur->SubClass = 0;
    cur->Type = 2;
    cur->Stdref = "None";
    cur->Errmsg = "** RECORD PROCESSING ERROR **";
    cur->Errtxt = {};
    // Each reason slot is cleared when the walk reaches it.
    clearReason(0);
    cur->Reason_cnt = 0;
    cur->expFormed = false;
}

// The last record's file, so that a run of records about one file costs no
// look-up. Reset at every read: the table may have been emptied meanwhile.
static std::string lastSrcfile;
static const char *lastFile = nullptr;

static const char *recordFile()
{
    if (lastFile == nullptr || cur->Srcfile != lastSrcfile) {
        lastSrcfile.assign(cur->Srcfile);
        // The default is the source's own name, already the caller's; a
        // record of the source names files from the source's directory.
        lastFile = cur->Srcfile.data() == inputFileView.data()
                       ? qv_msgdb.InputFile
                       : qv_FileTableAdd(qv_FileNamed(loadSource.empty() ? "" : loadDir, cur->Srcfile));
    }
    return lastFile;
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

static std::string uxpBuf;

// The expanded message of the current record, and its hash; the slot it
// hashes to is fetched ahead while the rest of the line is read.
static void formExpanded()
{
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
    if (!EXPerrTab.slots.empty())
        prefetch(&EXPerrTab.slots[(uint32_t)cur->expHash & (EXPerrTab.slots.size() - 1)]);
}

// The EXPerrTab entry of a record's message, created when new together with
// its place in qv_msgdb.UXPerrTab. An entry and its key are one piece of a pool, so
// that finding it touches little memory.
static ExpMessage *expandedEntry(const CurrentRecord &r)
{
    const std::string &expBuf = r.expanded;
    uint32_t h = (uint32_t)r.expHash;
    if (StrSlot *slot = strTabFind(EXPerrTab, expBuf, h))
        return static_cast<ExpMessage *>(slot->value);

    // Room first: a failure past this point would leave a form without a
    // way back to its messages.
    if ((EXPerrTab.used + 1) * 2 > EXPerrTab.slots.size())
        strTabReserve(EXPerrTab);
    char *block = arenaAlloc(messages, sizeof(ExpMessage) + expBuf.size() + 1, alignof(ExpMessage));
    ExpMessage *exp = reinterpret_cast<ExpMessage *>(block);
    char *key = block + sizeof(ExpMessage);
    std::memcpy(key, expBuf.c_str(), expBuf.size() + 1);
    uxpBuf.assign(qv_ErrTypes[r.Type]);
    uxpBuf += ": ";
    unexpandMessage(uxpBuf, r.Errmsg);
    int created;
    Tcl_HashEntry *u = Tcl_CreateHashEntry(&qv_msgdb.UXPerrTab, uxpBuf.c_str(), &created);
    if (created) {
        ExpForms *forms = nullptr;
        try {
            forms = reinterpret_cast<ExpForms *>(arenaAlloc(messages, sizeof(ExpForms), alignof(ExpForms)));
        } catch (const std::bad_alloc &) {
            Tcl_DeleteHashEntry(u);
            throw;
        }
        *forms = ExpForms{nullptr, 0, 0};
        Tcl_SetHashValue(u, forms);
        qv_msgdb.UXPtotal++;
    }
    *exp = ExpMessage{key, u, nullptr, 0};
    strTabAdd(EXPerrTab, std::string_view(key, expBuf.size()), h, exp);
    qv_msgdb.EXPtotal++;
    return exp;
}

// The label of a reason: "See std section: " and its section, then "  class: "
// and its class word; a Tokenization reason is labelled by its class alone.
// Labels repeat across records and are made once per section and class.
static const char *reasonLabel(std::string_view section, int c)
{
    static const char tokenization[] = "Tokenization  class: Tokenization";
    if (c == 4)
        return tokenization;
    uint32_t h = (uint32_t)hashText(section);
    const char **labels;
    if (StrSlot *slot = strTabFind(LabelTab, section, h)) {
        labels = static_cast<const char **>(slot->value);
    } else {
        if ((LabelTab.used + 1) * 2 > LabelTab.slots.size())
            strTabReserve(LabelTab);
        labels = reinterpret_cast<const char **>(arenaAlloc(keys, 7 * sizeof(const char *), alignof(const char *)));
        for (int i = 0; i < 7; i++)
            labels[i] = nullptr;
        strTabAdd(LabelTab, std::string_view(arenaStore(keys, section), section.size()), h, labels);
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
        label = text.empty() ? "" : arenaStore(keys, text);
    }
    return label;
}

// Queues the current record to be stored with its batch: what can be known
// of it without the tables is made now, and the table slots it will need
// are fetched ahead.
static void addRecord()
{
    const int n = cur->Reason_cnt;
    if (!cur->expFormed)
        formExpanded();
    cur->file = recordFile();
    for (int i = 0; i < n; i++)
        cur->textHash[i] = hashText(cur->Reasontxt[i]);
    cur->identity = identityHash(cur->file, cur->Srcline, cur->expHash, cur->textHash, n);
    if (!instanceSlots.empty())
        prefetch(&instanceSlots[cur->identity & (instanceSlots.size() - 1)]);
    cur = &batch[++batchUsed];
}

// Stores a queued record; a duplicate identity is dropped. Running out of
// memory throws, leaving what was stored before consistent.
static void storeRecord(CurrentRecord &c, ErrCounts *counts)
{
    const int n = c.Reason_cnt;
    const uint32_t h = c.identity;
    ExpMessage *exp = expandedEntry(c);
    const char *reasonTexts[QV_MAX_REASONS];
    for (int i = 0; i < n; i++)
        reasonTexts[i] = strTabText(ReasonTab, c.Reasontxt[i], (uint32_t)c.textHash[i]);
    if (instanceSlots.empty())
        instanceSlots.assign(1024, InstanceSlot{0, 0});
    ErrRecord r{};
    r.file = c.file;
    r.line = c.Srcline;
    r.expanded = exp;
    r.reasonCount = (unsigned char)n;
    r.reasonTexts = reasonTexts;
    size_t slot = instanceSlot(&r, h);
    if (instanceSlots[slot].number != 0)
        return; // a duplicate diagnostic: dropped without a word

    r.unexpanded = exp->unexpanded;
    r.errClass = (unsigned char)c.Class;
    r.subClass = (unsigned char)c.SubClass;
    r.type = (unsigned char)c.Type;
    r.msgid = poolString(c.MsgId);
    r.stdref = c.Stdref == "None" ? "None" : poolString(c.Stdref);
    r.srctxt = storeText(c.Errtxt);
    static const char *const noReasons[1] = {nullptr};
    r.reasons = r.reasonTexts = noReasons;
    if (n > 0) {
        // Labels first, then texts, in one piece beside the texts.
        const char **both =
            reinterpret_cast<const char **>(arenaAlloc(texts, 2 * (size_t)n * sizeof(const char *), alignof(const char *)));
        for (int i = 0; i < n; i++) {
            both[i] = c.Reason[i] != nullptr ? c.Reason[i] : reasonLabel(c.ReasonSection[i], c.ReasonClass[i]);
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
            arenaAlloc(messages, capacity * sizeof(ExpMessage *), alignof(ExpMessage *)));
        if (forms->count > 0)
            std::memcpy(items, forms->items, forms->count * sizeof(ExpMessage *));
        forms->items = items;
        forms->capacity = capacity;
    }
    ErrRecord *rec = newRecordSlot();
    if ((instanceUsed + 1) * 2 > instanceSlots.size()) {
        instanceGrow();
        slot = instanceSlot(&r, h);
    }

    *rec = r;
    rec->number = qv_msgdb.recno + 1;
    instanceSlots[slot] = InstanceSlot{h, rec->number};
    instanceUsed++;
    rec->prevSame = exp->last;
    if (exp->count == 0) // the message's first record puts it in the list of its form
        forms->items[forms->count++] = exp;
    exp->last = rec;
    exp->count++;
    if (qv_msgdb.RecListTail != nullptr)
        qv_msgdb.RecListTail->next = rec;
    else
        qv_msgdb.RecList = rec;
    qv_msgdb.RecListTail = rec;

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
    qv_msgdb.recno++;
}

// Stores the queued records in order. Their messages' entries are fetched
// first, together; the batch is emptied even when storing fails.
static void flushRecords(ErrCounts *counts)
{
    const int n = batchUsed;
    batchUsed = 0;
    cur = &batch[0];
    if (!EXPerrTab.slots.empty()) {
        const size_t mask = EXPerrTab.slots.size() - 1;
        for (int i = 0; i < n; i++) {
            const StrSlot &slot = EXPerrTab.slots[(uint32_t)batch[i].expHash & mask];
            if (slot.value != nullptr) {
                // The entry and the start of its key, compared next.
                prefetch(slot.value);
                prefetch(static_cast<const char *>(slot.value) + 64);
            }
        }
    }
    for (int i = 0; i < n; i++)
        storeRecord(batch[i], counts);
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

static bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

static void readLineCounts(std::string_view s, ErrCounts *counts)
{
    size_t i = 0;
    for (int k = 0; k < 4; k++) {
        while (i < s.size() && isBlank(s[i]))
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

// The separators of a line, found 64 bytes at a time. The reader's buffer
// has room past its end for the last block of a line.
static const size_t SCAN_BLOCK = SEP_BLOCK, SCAN_PAD = SCAN_BLOCK;

struct SepScan {
    const char *block;
    const char *end;
    uint64_t bits; // separators of the block not yet taken
};

static inline void sepStart(SepScan &s, const char *line, const char *end)
{
    s.block = line;
    s.end = end;
    s.bits = line < end ? sepBits(line, end) : 0;
}

// The next separator, or the end of the line when there is none.
static inline const char *sepNext(SepScan &s)
{
    while (s.bits == 0) {
        s.block += SCAN_BLOCK;
        if (s.block >= s.end)
            return s.end;
        s.bits = sepBits(s.block, s.end);
    }
    unsigned i = (unsigned)__builtin_ctzll(s.bits);
    s.bits &= s.bits - 1;
    return s.block + i;
}

// Where the field walk stands besides the record's own fields: all four
// reasons read (the rest of the line is not used), at a LineCounts line's
// numbers, and at a malformed line, which abandons the file. They follow
// the last field of a reason, as empty fields count on to them.
enum WalkState {
    WALK_COMPLETE = REC_REASON_TEXT + 1,
    WALK_COUNTS = WALK_COMPLETE + 2,
    WALK_BAD = WALK_COMPLETE + 3,
};

// The field walk: fields are taken by their name; an empty field moves on
// to the next without a rule. The reasons' fields repeat, so the walk
// comes back to REC_REASON_SECTION after each reason's text. The line is
// the reader's own buffer: the source text's line breaks are restored in
// place.
static LineResult recordFields(char *line, size_t len, ErrCounts *counts)
{
    initRecord(); // a line with an empty file field starts from the defaults too
    char *f = line;
    char *end = line + len;
    SepScan scan;
    sepStart(scan, line, end);
    bool more = true;
    bool lineCountLine = false;
    int p = REC_FILE;
    for (;;) {
        if (p == WALK_COMPLETE) {
            addRecord();
            return LINE_DONE;
        }
        if (p == WALK_BAD)
            return LINE_ABANDON;
        char *fs, *fe;
        for (;;) {
            if (!more) {
                addRecord();
                return LINE_DONE;
            }
            char *sep = const_cast<char *>(sepNext(scan));
            fs = f;
            fe = sep;
            if (sep != end)
                f = sep + 1;
            else
                more = false;
            if (fe > fs)
                break;
            p++;
        }
        if (p > WALK_BAD)
            return LINE_ABANDON;
        std::string_view field(fs, (size_t)(fe - fs));
        switch (p) {
        case REC_FILE:
            cur->Srcfile = field;
            p = REC_TYPE;
            break;
        case REC_TYPE:
            if (field == REC_LINECOUNTS) {
                lineCountLine = true;
                p = WALK_COUNTS;
            } else {
                int t = errTypeNumber(field);
                if (t < 0)
                    return LINE_ABANDON;
                cur->Type = t;
                p = REC_MSGID;
            }
            break;
        case REC_MSGID:
            cur->MsgId = field;
            p = REC_LINE;
            break;
        case REC_LINE:
            if (field[0] < '0' || field[0] > '9')
                return LINE_ABANDON;
            cur->Srcline = leadingInt(field);
            p = REC_SOURCE;
            break;
        case REC_SOURCE:
            for (char *c = fs; (c = static_cast<char *>(std::memchr(c, REC_LINE_BREAK, (size_t)(fe - c)))) != nullptr; c++)
                *c = '\n';
            cur->Errtxt = field;
            p = REC_STDREF;
            break;
        case REC_STDREF:
            if (field.starts_with("ISO") || field.starts_with("XPG")) {
                cur->Stdref = field;
                cur->SubClass |= SUB_STANDARD;
            }
            p = REC_CLASS;
            break;
        case REC_CLASS:
            cur->Class = errClassNumber(field);
            p = REC_MESSAGE;
            break;
        case REC_MESSAGE:
            if (field.find("consequential error ????") != std::string_view::npos)
                return LINE_DONE;
            cur->Errmsg = field;
            formExpanded();
            p = REC_REASON_SECTION;
            break;
        case REC_REASON_SECTION:
            cur->ReasonSection[cur->Reason_cnt] = field;
            p = REC_REASON_CLASS;
            break;
        case REC_REASON_CLASS: {
            int c = errClassNumber(field);
            if (c == 4 && cur->Class != 4)
                cur->SubClass |= SUB_TOKENIZATION;
            cur->ReasonClass[cur->Reason_cnt] = c;
            p = REC_REASON_TEXT;
            break;
        }
        case REC_REASON_TEXT:
            cur->Reasontxt[cur->Reason_cnt] = field;
            cur->Reason_cnt++;
            if (cur->Reason_cnt == QV_MAX_REASONS) {
                p = WALK_COMPLETE;
            } else {
                clearReason(cur->Reason_cnt);
                p = REC_REASON_SECTION;
            }
            break;
        case WALK_COMPLETE:
            addRecord();
            return LINE_DONE;
        case WALK_COUNTS:
            // Only the line-count line reads numbers here; a diagnostic
            // whose stray fields reach this position is malformed.
            if (!lineCountLine)
                return LINE_ABANDON;
            readLineCounts(field, counts);
            return LINE_DONE;
        default: // the position between, and WALK_BAD reached through empty fields
            return LINE_ABANDON;
        }
    }
}

std::string qv_malformedRecord;

// A malformed record ends the reading of its file: the first one is kept,
// as it stood in the file, so that the file's reader can be told where.
static LineResult recordLine(char *line, size_t len, ErrCounts *counts)
{
    LineResult r = recordFields(line, len, counts);
    if (r == LINE_ABANDON && qv_malformedRecord.empty()) {
        qv_malformedRecord.assign("@").append(line, len < 200 ? len : 200);
        for (char &c : qv_malformedRecord)
            if (c == '\n')
                c = REC_LINE_BREAK;
    }
    return r;
}

static void unrecoverableLine(std::string_view line)
{
    initRecord();
    cur->Type = 2;
    cur->Errmsg = "Fatal processing error";
    cur->Reason[0] = "Fatal processing error";
    cur->Reasontxt[0] = line;
    cur->Reason_cnt = 1;
    addRecord();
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

int readFile(const char *path)
{
    FILE *fp = std::fopen(path, "rb");
    if (fp == nullptr) {
        Tcl_AppendElement(qv_msgdb.Tinterp, Tcl_PosixError(qv_msgdb.Tinterp));
        return 0;
    }
    ErrCounts counts{};
    bool toolLines = false;
    bool abandoned = false;
    try {
        std::string derived(path);
        mapName(derived);
        const char *fileName = qv_FileTableAdd(qv_FileNamed("", derived));
        qv_msgdb.InputFile = fileName;
        inputFileView = fileName;
        lastFile = nullptr;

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
        reader.beforeRefill = [](void *counts) { flushRecords(static_cast<ErrCounts *>(counts)); };
        reader.refillData = &counts;
        batchUsed = 0;
        cur = &batch[0];
        LinePiece piece;
        while (!abandoned) {
            if (batchUsed == BATCH)
                flushRecords(&counts);
            if (!lineNext(&reader, &piece))
                break;
            size_t len = piece.len;
            if (len == 0)
                continue;
            std::string_view line(piece.text, len);
            if (line[0] == REC_START)
                abandoned = recordLine(piece.text + 1, len - 1, &counts) == LINE_ABANDON;
            else if (line == "Unable to recover from this error")
                unrecoverableLine(line);
            else if (isToolLine(line)) {
                Tcl_AppendElement(qv_msgdb.Tinterp, std::string(line).c_str());
                toolLines = true;
            }
        }
        flushRecords(&counts);
        if (reader.error != 0) {
            errno = reader.error;
            Tcl_AppendElement(qv_msgdb.Tinterp, Tcl_PosixError(qv_msgdb.Tinterp));
            std::fclose(fp);
            return 0;
        }
        std::fclose(fp);
        fp = nullptr;
        if (abandoned)
            return 1;
        if (Tcl_FindHashEntry(&qv_msgdb.FileTab, fileName) == nullptr) {
            ErrCounts *kept = new ErrCounts(counts);
            int isNew;
            Tcl_SetHashValue(Tcl_CreateHashEntry(&qv_msgdb.FileTab, fileName, &isNew), kept);
            addCounts(qv_msgdb.Totals, counts);
        }
    } catch (const std::bad_alloc &) {
        if (fp != nullptr)
            std::fclose(fp);
        Tcl_AppendElement(qv_msgdb.Tinterp, std::strerror(ENOMEM));
        return 0;
    }
    return toolLines ? 0 : 1;
}

// ---------------------------------------------------------------------------
// Reset.

void freeRecList()
{
    if (!qv_msgdb.ErrDBReady)
        return;
    Tcl_HashSearch search;
    for (Tcl_HashEntry *e = Tcl_FirstHashEntry(&qv_msgdb.FileTab, &search); e != nullptr;
         e = Tcl_NextHashEntry(&search))
        delete static_cast<ErrCounts *>(Tcl_GetHashValue(e));
    strTabClear(EXPerrTab);
    Tcl_DeleteHashTable(&qv_msgdb.UXPerrTab);
    Tcl_DeleteHashTable(&qv_msgdb.FileTab);
    strTabClear(ReasonTab);
    strTabClear(StringPool);
    strTabClear(LabelTab);
    SlotVector<InstanceSlot>().swap(instanceSlots);
    instanceUsed = 0;
    recBlocks.clear();
    recBlocks.shrink_to_fit();
    arenaClear(texts);
    arenaClear(keys);
    arenaClear(messages);
    qv_msgdb.RecList = qv_msgdb.RecListTail = nullptr;
    qv_msgdb.ErrDBReady = false;
}

void initErrorDB()
{
    freeRecList();
    Tcl_InitHashTable(&qv_msgdb.UXPerrTab, TCL_STRING_KEYS);
    Tcl_InitHashTable(&qv_msgdb.FileTab, TCL_ONE_WORD_KEYS);
    qv_FileTableClear();
    if (filterReady) {
        Tcl_DeleteHashTable(&Filter_FileTable);
        filterReady = false;
    }
    lastFile = nullptr;
    qv_msgdb.UXPtotal = qv_msgdb.EXPtotal = 0;
    qv_msgdb.Totals = ErrCounts{};
    qv_msgdb.recno = 0;
    qv_msgdb.InputFile = "<no file>";
    qv_msgdb.ErrDBReady = true;
}
