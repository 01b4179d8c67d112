#include "apidb_load.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "apidb_api.h"
#include "apidb_ident.h"
#include "apidb_policy.h"

struct SymbolKey {
    const char *key;
    int kind;
};

// Kinds 1-8 are definitions, 9-12 declarations, 13-21 uses; later code
// tests both values and ranges.
static const SymbolKey symbol_key[] = {
    {"de", 1},  {"def", 2}, {"dl", 3},   {"dls", 4}, {"dm", 5},  {"dpm", 6},
    {"ds", 7},  {"dsf", 8}, {"De", 9},   {"Def", 10}, {"Dsf", 11}, {"Ief", 12},
    {"at", 13}, {"ct", 14}, {"ce", 15},  {"cm", 16}, {"cs", 17}, {"la", 18},
    {"le", 19}, {"lls", 20}, {"ls", 21}, {"t", 22},  {"ts", 23}, {"tu", 24},
};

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

// White space as isspace sees it under the current locale, from a table:
// the loader tokenizes every byte of every symbol file. 1 marks white
// space, 2 the string terminator.
static unsigned char charClass[256];
static bool charClassReady = false;

void apiCharClassInit()
{
    for (int c = 0; c < 256; c++)
        charClass[c] = c != 0 && std::isspace(c) ? 1 : 0;
    charClass[0] = 2;
    charClassReady = true;
}

static inline int classOf(char c)
{
    return charClass[(unsigned char)c];
}

char *qv_strtok(char *text, int split)
{
    static char *cursor = nullptr;
    if (!charClassReady)
        apiCharClassInit();
    if (text != nullptr)
        cursor = text;
    if (cursor == nullptr)
        return nullptr;
    while (classOf(*cursor) == 1)
        cursor++;
    if (*cursor == '\0')
        return nullptr;
    if (!split)
        return cursor;
    char *token = cursor;
    while (classOf(*cursor) == 0)
        cursor++;
    if (*cursor != '\0')
        *cursor++ = '\0';
    return token;
}

long apiReadLong(const char *text)
{
    if (!charClassReady)
        apiCharClassInit();
    const char *p = text;
    while (classOf(*p) == 1)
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

// Consecutive lines of a symbol file mostly name one file: remember the
// last one for the load in progress (nothing can empty qv_FileTable while
// a load runs).
static std::string lastFileText;
static const char *lastFileEntry = nullptr;

void initPos(ApiDB *db, const char *fileText, const char *lineText, const char *columnText, Position *pos)
{
    if (lastFileEntry == nullptr || lastFileText != fileText) {
        lastFileEntry = apiEnterFile(db, fileText);
        lastFileText = fileText;
    }
    pos->fileEntry = lastFileEntry;
    pos->line = apiReadLong(lineText);
    pos->column = apiReadLong(columnText);
}

int processLine(ApiDB *db, FILE *errorStream)
{
    char *key = qv_strtok(db->buffer, 1);
    char *file = qv_strtok(nullptr, 1);
    char *line = qv_strtok(nullptr, 1);
    char *column = qv_strtok(nullptr, 1);
    char *ident = qv_strtok(nullptr, 1);
    char *rest = qv_strtok(nullptr, 0);
    if (ident == nullptr)
        return 1;

    Tcl_HashEntry *ke = Tcl_FindHashEntry(apiTable(db, keyTab), key);
    if (ke == nullptr) {
        Tcl_AppendResult(db->interp, "unknown symbol key", (char *)nullptr);
        return 0;
    }
    int kind = static_cast<const SymbolKey *>(Tcl_GetHashValue(ke))->kind;

    Position pos;
    pos.ident = nullptr;
    initPos(db, file, line, column, &pos);

    switch (kind) {
    case 1:
    case 2:
        return addGlobalDef(db, ident, &pos, kind, rest);
    case 3:
        return addLocalDef(db, ident, &pos, rest);
    case 4:
    case 7:
        return addStatVarDef(db, ident, &pos, kind, rest);
    case 5:
    case 6:
        return addMacroDef(db, ident, &pos, kind);
    case 8:
        return addStatFnDef(db, ident, &pos, rest);
    case 9:
    case 10:
    case 12:
        return addGlobalDecl(db, ident, &pos, kind, rest);
    case 11:
        return addStatFnDecl(db, ident, &pos, rest);
    case 13:
    case 14:
        if (db->policyCount != 0 && errorStream != nullptr)
            apiCheckPolicy(db, ident, file, pos.line, errorStream);
        return addToken(db, ident, &pos, kind);
    case 15:
    case 19:
        if (db->policyCount != 0 && errorStream != nullptr)
            apiCheckPolicy(db, ident, file, pos.line, errorStream);
        if (std::strchr(ident, '.') != nullptr)
            return addToken(db, ident, &pos, 14);
        return addGlobalUse(db, ident, &pos, kind);
    case 16:
        return addMacroUse(db, ident, &pos);
    case 17:
        return addStatFnUse(db, ident, &pos);
    case 18:
        return addLocalUse(db, ident, &pos);
    case 20:
    case 21:
        return addStatVarUse(db, ident, &pos, kind);
    default:
        return addTypeDef(db, ident, &pos, kind, rest);
    }
}

// Reads a file in large blocks and hands out the same pieces as fgets into
// a buffer of APIDB_BUFSIZE would: up to and including the next newline,
// at most APIDB_BUFSIZE - 1 bytes.
struct LineReader {
    FILE *fp;
    char block[1 << 16];
    size_t start;
    size_t end;
    bool eof;
};

// Copies the next piece into buf (terminated) and answers its length; 0 at
// the end of the file or on a read error (ferror tells them apart).
static size_t nextLine(LineReader *r, char *buf)
{
    size_t n = 0;
    for (;;) {
        if (r->start == r->end) {
            if (r->eof)
                break;
            r->start = 0;
            r->end = std::fread(r->block, 1, sizeof r->block, r->fp);
            if (r->end < sizeof r->block)
                r->eof = true;
            if (r->end == 0)
                break;
        }
        size_t room = APIDB_BUFSIZE - 1 - n;
        size_t avail = r->end - r->start;
        size_t take = avail < room ? avail : room;
        const char *from = r->block + r->start;
        const char *nl = static_cast<const char *>(std::memchr(from, '\n', take));
        if (nl != nullptr)
            take = (size_t)(nl - from) + 1;
        std::memcpy(buf + n, from, take);
        n += take;
        r->start += take;
        if (nl != nullptr || n == APIDB_BUFSIZE - 1)
            break;
    }
    buf[n] = '\0';
    return n;
}

static void releaseTable(ApiDB *db, int slot)
{
    ApiTable *t = &db->tables[slot];
    if (t->inUse) {
        t->release(db, &t->table);
        t->inUse = 0;
    }
}

int readFile(ApiDB *db, const char *symbolPath, const char *errorPath)
{
    Tcl_Interp *interp = db->interp;
    FileInfo *fi = createFileInfo();
    if (fi == nullptr) {
        Tcl_AppendResult(interp, "out of memory", (char *)nullptr);
        return 0;
    }
    FILE *sym = std::fopen(symbolPath, "r");
    if (sym == nullptr) {
        Tcl_PosixError(interp);
        freeFileInfo(fi);
        return 0;
    }
    FILE *err = nullptr;
    if (db->policyCount != 0 && errorPath != nullptr) {
        err = std::fopen(errorPath, "a");
        if (err == nullptr) {
            Tcl_PosixError(interp);
            std::fclose(sym);
            freeFileInfo(fi);
            return 0;
        }
    }
    apiCharClassInit();
    apiCreateTable(db, seenTab);
    apiCreateTable(db, lnumTab);
    db->curFile = fi;
    lastFileEntry = nullptr;

    int ok = 1;
    unsigned lineNo = 0;
    LineReader *reader = new (std::nothrow) LineReader;
    if (reader == nullptr) {
        Tcl_AppendResult(interp, "out of memory", (char *)nullptr);
        ok = 0;
    } else {
        reader->fp = sym;
        reader->start = reader->end = 0;
        reader->eof = false;
    }
    size_t len;
    while (ok && (len = nextLine(reader, db->buffer)) > 0) {
        lineNo++;
        if (db->buffer[0] == '\n')
            continue;
        if (db->buffer[len - 1] == '\n')
            db->buffer[len - 1] = '\0';
        if (!processLine(db, err)) {
            std::string msg = apiFormat("error in file %s on line %u", symbolPath, lineNo);
            Tcl_AppendResult(interp, msg.c_str(), (char *)nullptr);
            ok = 0;
            break;
        }
    }
    // A read error (a directory, say) must not pass for the end of the file.
    if (ok && std::ferror(sym)) {
        Tcl_PosixError(interp);
        ok = 0;
    }
    delete reader;
    releaseTable(db, seenTab);
    releaseTable(db, lnumTab);
    lastFileEntry = nullptr;
    if (err != nullptr)
        std::fclose(err);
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
