#include "apidb/load.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <string>

#include <sys/mman.h>
#include <sys/stat.h>

#include "apidb/ahead.h"
#include "apidb/api.h"
#include "apidb/guards.h"
#include "apidb/ident.h"
#include "apidb/policy.h"
#include "common/file_names.h"
#include "common/hash.h"
#include "common/line_reader.h"
#include "common/plain.h"
#include "common/string_table.h"

struct SymbolKey {
    const char *key;
    int kind;
};

// Kinds 1-8 are definitions, 9-12 declarations, 13-21 uses; later code
// tests both values and ranges.
static constexpr SymbolKey symbol_key[] = {
    {"de", 1},  {"def", 2}, {"dl", 3},   {"dls", 4}, {"dm", 5},  {"dpm", 6},
    {"ds", 7},  {"dsf", 8}, {"De", 9},   {"Def", 10}, {"Dsf", 11}, {"Ief", 12},
    {"at", 13}, {"ct", 14}, {"ce", 15},  {"cm", 16}, {"cs", 17}, {"la", 18},
    {"le", 19}, {"lls", 20}, {"ls", 21}, {"t", 22},  {"ts", 23}, {"tu", 24},
};

// The kinds of keyTab by key text, for the loader: a key has at most
// three characters, so it packs into one word and the search is one probe
// or two of a small open-addressing table, built at compile time.
enum { KIND_SLOTS = 64 };

static constexpr uint32_t packKey(const char *key, size_t len)
{
    uint32_t code = 0;
    for (size_t i = 0; i < len; i++)
        code |= (uint32_t)(unsigned char)key[i] << (8 * i);
    return code;
}

static constexpr size_t kindSlot(uint32_t code)
{
    return (code * 0x9e3779b1u) >> 26;
}

static constexpr struct KindTable {
    uint32_t keys[KIND_SLOTS] = {};
    int values[KIND_SLOTS] = {};
    constexpr KindTable()
    {
        for (const SymbolKey &k : symbol_key) {
            size_t len = 0;
            while (k.key[len] != '\0')
                len++;
            uint32_t code = packKey(k.key, len);
            size_t i = kindSlot(code);
            while (keys[i] != 0 && keys[i] != code)
                i = (i + 1) % KIND_SLOTS;
            keys[i] = code;
            values[i] = k.kind;
        }
    }
} kinds;

// 0 for a text that is no symbol key.
static int kindOf(const char *key, size_t len)
{
    if (len == 0 || len > 3)
        return 0;
    uint32_t code = packKey(key, len);
    for (size_t i = kindSlot(code); kinds.keys[i] != 0; i = (i + 1) % KIND_SLOTS)
        if (kinds.keys[i] == code)
            return kinds.values[i];
    return 0;
}

int apiKeyTabInit(ApiDB *db)
{
    apiCreateTable(db, keyTab);
    for (const SymbolKey &k : symbol_key) {
        int isNew;
        Tcl_HashEntry *e = Tcl_CreateHashEntry(apiTable(db, keyTab), k.key, &isNew);
        if (e == nullptr) {
            Tcl_AppendResult(db->interp, "apidb: cannot create symbol key hash entry", (char *)nullptr);
            return TCL_ERROR;
        }
        if (!isNew) {
            Tcl_AppendResult(db->interp, "apidb: found duplicate symbol key hash entry", (char *)nullptr);
            return TCL_ERROR;
        }
        Tcl_SetHashValue(e, const_cast<SymbolKey *>(&k));
    }
    return TCL_OK;
}

void apiCharClassInit(ApiDB *db)
{
    for (int c = 0; c < 256; c++)
        db->spaces.of[c] = c != 0 && std::isspace(c) ? 1 : 0;
    db->spaces.of[0] = 2;
}

static inline int classOf(const ApiSpaces &spaces, char c)
{
    return spaces.of[(unsigned char)c];
}

char *qv_strtok(ApiDB *db, char *text, int split)
{
    char *&cursor = db->tokenCursor;
    if (text != nullptr)
        cursor = text;
    if (cursor == nullptr)
        return nullptr;
    while (classOf(db->spaces, *cursor) == 1)
        cursor++;
    if (*cursor == '\0')
        return nullptr;
    if (!split)
        return cursor;
    char *token = cursor;
    while (classOf(db->spaces, *cursor) == 0)
        cursor++;
    if (*cursor != '\0')
        *cursor++ = '\0';
    return token;
}

long apiReadLong(const ApiSpaces &spaces, const char *text)
{
    const char *p = text;
    while (classOf(spaces, *p) == 1)
        p++;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        p++;
    // Accumulate negatively so that LONG_MIN fits; saturate as strtol does.
    const long limit = LONG_MIN / 10;
    const int lastDigit = -(int)(LONG_MIN % 10);
    long value = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        int digit = *p - '0';
        if (value < limit || (value == limit && digit > lastDigit))
            return negative ? LONG_MIN : LONG_MAX;
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    return value == LONG_MIN ? LONG_MAX : -value;
}

// Lets the pending uses reach their lists; 0 with "out of memory" when a
// list could not grow (noticed only here, not at the line that made it).
static int flushUses(ApiDB *db)
{
    if (apiFlush(db))
        return 1;
    Tcl_AppendResult(db->interp, "out of memory", (char *)nullptr);
    return 0;
}

void apiLoadSource(ApiDB *db, const char *source)
{
    db->loadDir = source != nullptr ? qv_SourceDir(source) : "";
}

void initPos(ApiDB *db, const char *fileText, size_t fileLen, long line, long column, Position *pos)
{
    if (db->lastFileEntry == nullptr || db->lastFileText.size() != fileLen ||
        std::memcmp(db->lastFileText.data(), fileText, fileLen) != 0) {
        db->lastFileEntry = apiEnterFile(db, qv_FileNamed(*db->files, db->loadDir, std::string_view(fileText, fileLen)));
        db->lastFileText.assign(fileText, fileLen);
    }
    pos->fileEntry = db->lastFileEntry;
    pos->line = line;
    pos->column = column;
}

int apiSplitLine(const ApiSpaces &spaces, char *text, unsigned lineNo, SplitLine *s)
{
    char *field[5];
    size_t len[5];
    char *p = text;
    for (int i = 0; i < 5; i++) {
        while (classOf(spaces, *p) == 1)
            p++;
        if (*p == '\0') {
            // Four fields: an inclusion, or nothing.
            if (i != 4 || !apiInclusionLine(field[0], len[0], field[3]))
                return 0;
            LineFields *f = &s->fields;
            f->ident = field[3];
            f->rest = nullptr;
            f->line = apiReadLong(spaces, field[2]);
            f->column = 0;
            f->lineNo = lineNo;
            f->nameIndex = NO_NAME;
            f->fileIndex = 0;
            f->kind = APIDB_KIND_INCLUSION;
            s->file = {field[1], (uint32_t)len[1], 0};
            s->name = {nullptr, 0, 0};
            return 1;
        }
        field[i] = p;
        while (classOf(spaces, *p) == 0)
            p++;
        len[i] = (size_t)(p - field[i]);
        if (*p != '\0')
            *p++ = '\0';
    }
    while (classOf(spaces, *p) == 1)
        p++;
    LineFields *f = &s->fields;
    f->ident = field[4];
    f->rest = *p != '\0' ? p : nullptr;
    f->line = apiReadLong(spaces, field[2]);
    f->column = apiReadLong(spaces, field[3]);
    f->lineNo = lineNo;
    f->nameIndex = NO_NAME;
    f->fileIndex = 0;
    f->kind = kindOf(field[0], len[0]);
    s->file = {field[1], (uint32_t)len[1], 0};

    // The name the line is filed under: the identifier, or for an API
    // reference the API name; none for a local use and for an identifier
    // of one dot, which names no API.
    const char *name = f->ident;
    size_t nameLen = len[4];
    bool api = f->kind == 13 || f->kind == 14;
    const char *first = static_cast<const char *>(std::memchr(f->ident, '.', len[4]));
    if ((f->kind == 15 || f->kind == 19) && first != nullptr)
        api = true;
    if (f->kind == 18) {
        name = nullptr;
    } else if (api && first != nullptr) {
        const char *last = static_cast<const char *>(memrchr(f->ident, '.', len[4]));
        name = first == last ? nullptr : last + 1;
        nameLen = len[4] - (size_t)(last + 1 - f->ident);
    }
    s->name = {name, (uint32_t)nameLen, name != nullptr ? qv_hashText(name, nameLen) : 0};
    return 1;
}

// The note of an API reference, filed under its API name (the text after
// the last dot); a reference of one dot names no API.
static void useNote(ApiDB *db, const char *ident, const Position *pos, const char *rest)
{
    const char *first = std::strchr(ident, '.');
    const char *last = std::strrchr(ident, '.');
    if (first != nullptr && first == last)
        return;
    const char *name = last != nullptr ? last + 1 : ident;
    addUseNote(db, name, std::strlen(name), pos, rest);
}

// Kinds of the global records kept with -keep globals: definitions and
// uses, all that tells a global used but defined nowhere. Declarations go
// with the other identifiers: each costs a place record of its own.
static bool globalKind(int kind)
{
    return kind == 1 || kind == 2 || kind == 15 || kind == 19;
}

// Whether the load leaves the line out: an identifier line of a kind its
// -keep does not name (an API reference is always kept).
static bool droppedLine(const ApiDB *db, const LineFields &f)
{
    if (db->drop == 0 || f.kind == 13 || f.kind == 14 || f.kind == APIDB_KIND_INCLUSION)
        return false;
    if ((f.kind == 15 || f.kind == 19) && std::strchr(f.ident, '.') != nullptr)
        return false;
    return (db->drop & (globalKind(f.kind) ? APIDB_DROP_GLOBALS : APIDB_DROP_IDENTS)) != 0;
}

// A line the load leaves out: no record and no count of it, and no name
// record either (only its text, for the static uses that need it named),
// but the policy check of a global use, and the failures its handler
// would meet in its text.
static int dropLine(ApiDB *db, const LineFields &f, const char *fileText, FILE *errorStream, const SplitText *name)
{
    switch (f.kind) {
    case 18:
        return 1;
    case 3:
        if (f.rest != nullptr)
            break;
        Tcl_AppendResult(db->interp, "invalid auto defn.", (char *)nullptr);
        return 0;
    case 15:
    case 19:
        if (db->policyCount != 0 && errorStream != nullptr)
            apiCheckPolicy(db, f.ident, fileText, f.line, errorStream);
        break;
    case 17:
    case 20:
    case 21: {
        // A static use needs its name named by an identifier line before.
        std::string_view text(name->text, name->len);
        StrSlot *kept = strTabFind(db->names.table, text, (uint32_t)name->hash);
        if ((kept != nullptr && static_cast<ApiName *>(kept->value)->ident != nullptr) ||
            apiNameWasDropped(&db->names, name->text, name->len, name->hash))
            return 1;
        Tcl_AppendResult(db->interp, "Identifier '", name->text, "': unable to find identifier hash key",
                         (char *)nullptr);
        return 0;
    }
    default:
        break;
    }
    apiNameDropped(&db->names, name->text, name->len, name->hash);
    return 1;
}

// Files one split line with its handler; the caller has resolved the
// line's file entry and name, and checked its key.
// A policy's records name the file as the symbol file does: their reader
// maps them as it maps the checker's.
static int processFields(ApiDB *db, const LineFields *f, FILE *errorStream, const char *fileEntry,
                         const char *fileText, ApiName *name)
{
    int kind = f->kind;
    char *ident = f->ident;
    char *rest = f->rest;
    Position pos;
    pos.ident = nullptr;
    pos.fileEntry = fileEntry;
    pos.line = f->line;
    pos.column = f->column;

    switch (kind) {
    case 13:
    case 14:
        if (db->policyCount != 0 && errorStream != nullptr)
            apiCheckPolicy(db, ident, fileText, pos.line, errorStream);
        if (rest != nullptr)
            useNote(db, ident, &pos, rest);
        return addTokenNamed(db, ident, name, &pos, kind);
    case 15:
    case 19:
        if (db->policyCount != 0 && errorStream != nullptr)
            apiCheckPolicy(db, ident, fileText, pos.line, errorStream);
        if (std::strchr(ident, '.') != nullptr) {
            if (rest != nullptr)
                useNote(db, ident, &pos, rest);
            return addTokenNamed(db, ident, name, &pos, 14);
        }
        break;
    case APIDB_KIND_INCLUSION:
        addInclusion(db, ident, &pos);
        return 1;
    default:
        break;
    }
    if (kind == 18)
        return addLocalUse(db, ident, &pos);

    switch (kind) {
    case 1:
    case 2:
        return addGlobalDef(db, name, &pos, kind, rest);
    case 3:
        return addLocalDef(db, name, &pos, rest);
    case 4:
    case 7:
        return addStatVarDef(db, name, &pos, kind, rest);
    case 5:
    case 6:
        return addMacroDef(db, name, &pos, kind);
    case 8:
        return addStatFnDef(db, name, &pos, rest);
    case 9:
    case 10:
    case 12:
        return addGlobalDecl(db, name, &pos, kind, rest);
    case 11:
        return addStatFnDecl(db, name, &pos, rest);
    case 15:
    case 19:
        return addGlobalUse(db, name, &pos, kind);
    case 16:
        return addMacroUse(db, name, &pos);
    case 17:
        return addStatFnUse(db, name, &pos);
    case 20:
    case 21:
        return addStatVarUse(db, name, &pos, kind);
    default:
        return addTypeDef(db, name, &pos, kind, rest);
    }
}

static int unknownKey(ApiDB *db)
{
    Tcl_AppendResult(db->interp, "unknown symbol key", (char *)nullptr);
    return 0;
}

// A line with fewer than five fields is ignored, whatever its key.
static int processText(ApiDB *db, char *text, unsigned lineNo, FILE *errorStream)
{
    SplitLine s;
    if (!apiSplitLine(db->spaces, text, lineNo, &s))
        return 1;
    if (s.fields.kind == 0)
        return unknownKey(db);
    Position pos;
    initPos(db, s.file.text, s.file.len, s.fields.line, s.fields.column, &pos);
    if (droppedLine(db, s.fields))
        return dropLine(db, s.fields, s.file.text, errorStream, &s.name);
    ApiName *name = s.name.text != nullptr ? apiNameGetHashed(&db->names, s.name.text, s.name.len, s.name.hash)
                                           : nullptr;
    return processFields(db, &s.fields, errorStream, pos.fileEntry, s.file.text, name);
}

int processLine(ApiDB *db, FILE *errorStream)
{
    int ok = processText(db, db->buffer, 0, errorStream);
    return flushUses(db) && ok;
}

// The lines of a file split ahead, filed in order; each distinct name and
// file of the file is looked up once.
static int processSplit(ApiDB *db, const SplitFile *sf, const char *symbolPath, FILE *errorStream)
{
    std::vector<ApiName *> names(sf->names.size(), nullptr);
    std::vector<const char *> files(sf->files.size(), nullptr);
    // The names lines left out have named in this file.
    std::vector<bool> named(db->drop != 0 ? sf->names.size() : 0, false);
    for (size_t i = 0; i < sf->lineCount; i++) {
        const LineFields &f = sf->lines[i];
        int ok;
        if (f.kind == 0) {
            ok = unknownKey(db);
        } else {
            const SplitText &fileText = sf->files[f.fileIndex];
            const char *&file = files[f.fileIndex];
            if (file == nullptr)
                file = apiEnterFile(db, qv_FileNamed(*db->files, db->loadDir, {fileText.text, fileText.len}));
            const SplitText *text = f.nameIndex != NO_NAME ? &sf->names[f.nameIndex] : nullptr;
            if (droppedLine(db, f)) {
                // A name named once in the file needs no look-up again; a
                // local definition's number and a global use's policy do.
                if (text != nullptr && named[f.nameIndex] && f.kind != 3 && f.kind != 15 && f.kind != 19) {
                    ok = 1;
                } else {
                    ok = dropLine(db, f, fileText.text, errorStream, text);
                    if (ok && text != nullptr)
                        named[f.nameIndex] = true;
                }
            } else {
                ApiName *name = nullptr;
                if (text != nullptr) {
                    name = names[f.nameIndex];
                    if (name == nullptr)
                        name = names[f.nameIndex] = apiNameGetHashed(&db->names, text->text, text->len, text->hash);
                }
                ok = processFields(db, &f, errorStream, file, fileText.text, name);
            }
        }
        if (!ok) {
            std::string msg = apiFormat("error in file %s on line %u", symbolPath, f.lineNo);
            Tcl_AppendResult(db->interp, msg.c_str(), (char *)nullptr);
            return 0;
        }
    }
    return 1;
}

// The longest piece a read into the line buffer takes. A longer line comes
// as several pieces, each numbered as a line.
static const size_t PIECE_MAX = APIDB_BUFSIZE - 1;
static const size_t READ_BLOCK = 1 << 18;

// The symbol files' pieces: without their newline, a long line's rest
// handed out too.
static void pieceReader(LineReader *r)
{
    r->limit = PIECE_MAX;
    r->keepEnd = false;
    r->dropRest = false;
}

// Numbers the distinct texts of one file in order of first use.
struct LocalIndex {
    StrTable<> table; // a text to its index

    uint32_t indexOf(std::vector<SplitText> *texts, const SplitText &t)
    {
        std::string_view s(t.text, t.len);
        if (StrSlot *slot = strTabFind(table, s, (uint32_t)t.hash))
            return (uint32_t)(uintptr_t)slot->value;
        strTabReserve(table);
        texts->push_back(t);
        uint32_t index = (uint32_t)texts->size() - 1;
        strTabAdd(table, s, (uint32_t)t.hash, reinterpret_cast<void *>((uintptr_t)index));
        return index;
    }
};


void SplitBlock::map(size_t bytes)
{
    if (bytes <= size)
        return;
    void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    release();
    data = static_cast<char *>(p);
    size = bytes;
}

void SplitBlock::release()
{
    if (data != nullptr)
        munmap(data, size);
    data = nullptr;
    size = 0;
}

void apiSplitFile(const ApiSpaces &spaces, const char *path, SplitFile *sf)
{
    sf->openErrno = sf->readErrno = 0;
    sf->stream = false;
    sf->longPieces.clear();
    sf->lineCount = 0;
    sf->names.clear();
    sf->files.clear();
    FILE *fp = std::fopen(path, "r");
    if (fp == nullptr) {
        sf->openErrno = errno;
        return;
    }
    struct stat st;
    if (fstat(fileno(fp), &st) != 0)
        st.st_size = 0;
    if (st.st_size > sf->largest) {
        sf->stream = true;
        std::fclose(fp);
        return;
    }
    size_t size = 0;
    size_t room = st.st_size > 0 ? (size_t)st.st_size + 1 : READ_BLOCK;
    SplitBlock &text = sf->text;
    try {
        text.map(room + 1);
        for (;;) {
            size_t got = std::fread(text.data + size, 1, room - size, fp);
            size += got;
            if (size < room) {
                if (std::ferror(fp))
                    sf->readErrno = errno;
                break;
            }
            // The file grew since its size was taken.
            SplitBlock more;
            more.map(2 * room + 2);
            std::memcpy(more.data, text.data, size);
            std::swap(text.data, more.data);
            std::swap(text.size, more.size);
            room *= 2;
        }
    } catch (...) {
        std::fclose(fp);
        throw;
    }
    std::fclose(fp);
    // A line of five fields takes ten bytes at least, its newline or the
    // end of the file included.
    sf->lineBlock.map((size / 10 + 1) * sizeof(LineFields));
    sf->lines = reinterpret_cast<LineFields *>(sf->lineBlock.data);

    LineReader reader;
    pieceReader(&reader);
    lineReaderText(&reader, text.data, size);
    LocalIndex names, files;
    unsigned lineNo = 0;
    LinePiece piece;
    while (lineNext(&reader, &piece)) {
        lineNo++;
        char *line = piece.text;
        if (piece.cut) {
            // Its terminator lies on the next piece only until the next
            // read, and the split lines are kept for the whole load.
            std::unique_ptr<char[]> copy(new char[piece.len + 1]);
            std::memcpy(copy.get(), piece.text, piece.len + 1);
            line = copy.get();
            sf->longPieces.push_back(std::move(copy));
        }
        SplitLine s;
        if (piece.len == 0 || !apiSplitLine(spaces, line, lineNo, &s))
            continue;
        s.file.hash = qv_hashText(s.file.text, s.file.len);
        s.fields.fileIndex = files.indexOf(&sf->files, s.file);
        if (s.name.text != nullptr)
            s.fields.nameIndex = names.indexOf(&sf->names, s.name);
        sf->lines[sf->lineCount++] = s.fields;
    }
}

// Loads one symbol file, read here or split ahead (sf).
static int loadFile(ApiDB *db, const char *symbolPath, const char *errorPath, const SplitFile *sf)
{
    Tcl_Interp *interp = db->interp;
    FileInfo *fi = createFileInfo();
    if (fi == nullptr) {
        Tcl_AppendResult(interp, "out of memory", (char *)nullptr);
        return 0;
    }
    FILE *sym = nullptr;
    if (sf == nullptr)
        sym = std::fopen(symbolPath, "r");
    else
        errno = sf->openErrno;
    if (sf == nullptr ? sym == nullptr : sf->openErrno != 0) {
        Tcl_PosixError(interp);
        freeFileInfo(fi);
        return 0;
    }
    FILE *err = nullptr;
    if (db->policyCount != 0 && errorPath != nullptr) {
        err = std::fopen(errorPath, "a");
        if (err == nullptr) {
            Tcl_PosixError(interp);
            if (sym != nullptr)
                std::fclose(sym);
            freeFileInfo(fi);
            return 0;
        }
    }
    db->fileSerial++;
    localNumsClear(&db->lnums);
    db->curFile = fi;
    db->lastFileEntry = nullptr;

    int ok = 1;
    if (sf != nullptr) {
        ok = processSplit(db, sf, symbolPath, err);
        if (ok && sf->readErrno != 0) {
            errno = sf->readErrno;
            Tcl_PosixError(interp);
            ok = 0;
        }
    } else {
        unsigned lineNo = 0;
        LineReader reader;
        pieceReader(&reader);
        reader.fp = sym;
        reader.block = static_cast<char *>(std::malloc(READ_BLOCK + 1));
        reader.size = READ_BLOCK;
        if (reader.block == nullptr) {
            Tcl_AppendResult(interp, "out of memory", (char *)nullptr);
            ok = 0;
        }
        LinePiece piece;
        while (ok && lineNext(&reader, &piece)) {
            lineNo++;
            if (piece.len != 0 && !processText(db, piece.text, lineNo, err)) {
                std::string msg = apiFormat("error in file %s on line %u", symbolPath, lineNo);
                Tcl_AppendResult(interp, msg.c_str(), (char *)nullptr);
                ok = 0;
            }
        }
        // A read error (a directory, say) must not pass for the end of the file.
        if (ok && reader.error != 0) {
            errno = reader.error;
            Tcl_PosixError(interp);
            ok = 0;
        }
        std::free(reader.block);
    }
    localNumsClear(&db->lnums);
    db->lastFileEntry = nullptr;
    if (err != nullptr)
        std::fclose(err);
    if (sym != nullptr)
        std::fclose(sym);
    if (!ok) {
        freeFileInfo(fi);
        db->curFile = nullptr;
        return 0;
    }

    const char *name = apiEnterFile(db, symbolPath);
    int isNew;
    Tcl_HashEntry *e = Tcl_CreateHashEntry(apiTable(db, fileInfoTab), name, &isNew);
    if (e == nullptr) {
        Tcl_AppendResult(interp, "unable to create file information entry", (char *)nullptr);
        freeFileInfo(fi);
        db->curFile = nullptr;
        return 0;
    }
    if (!isNew)
        freeFileInfo(static_cast<FileInfo *>(Tcl_GetHashValue(e)));
    Tcl_SetHashValue(e, fi);
    db->curFile = nullptr;
    return 1;
}

int readFile(ApiDB *db, const char *symbolPath, const char *errorPath)
{
    apiCharClassInit(db);
    // Split whole, as the workers split a file ahead, each distinct file
    // and name of it is looked up once; the plain path reads it line by line.
    const SplitFile *sf = nullptr;
    if (!qv_plain()) {
        try {
            // A larger file streams: its blocks would stay with the
            // database for the rest of the run.
            if (db->single == nullptr) {
                db->single.reset(new SplitFile);
                db->single->largest = 1 << 20;
            }
            apiSplitFile(db->spaces, symbolPath, db->single.get());
            if (!db->single->stream)
                sf = db->single.get();
        } catch (const std::bad_alloc &) {
            db->single.reset();
        }
    }
    int ok = loadFile(db, symbolPath, errorPath, sf);
    return flushUses(db) && ok;
}

int loadFiles(ApiDB *db, const char *const *paths, int count, const char *errorPath)
{
    if (count < 2) {
        for (int i = 0; i < count; i++)
            if (!readFile(db, paths[i], errorPath))
                return 0;
        return 1;
    }
    // The workers read the white-space table: it is set before they start.
    apiCharClassInit(db);
    SplitAhead *ahead = splitAheadStart(db->spaces, paths, count);
    int ok = 1;
    for (int i = 0; ok && i < count; i++) {
        const SplitFile *sf = ahead != nullptr ? splitAheadNext(ahead, i) : nullptr;
        ok = loadFile(db, paths[i], errorPath, sf != nullptr && !sf->stream ? sf : nullptr);
        if (ahead != nullptr)
            splitAheadDone(ahead, i);
    }
    if (ahead != nullptr)
        splitAheadStop(ahead);
    return flushUses(db) && ok;
}
