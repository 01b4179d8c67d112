/*
 * Reads policy files into tables of records keyed by identifier and writes a message record when a
 * checked identifier is found in one. policyAdd enters the policy under its path, fills it through
 * readPolicy and then loads the annotation file beside it into a global Tcl array. Only when both
 * succeed is the policy marked as added, and apiCheckPolicy and policyActive pass over the others.
 * The policy table owns the policies, and these own their records.
 */
#include "apidb/policy.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "apidb/load.h"
#include "common/errors.h"
#include "common/record.h"

static const char *const INFOBASE = "MSG_Infobase";

// The zeroed memory lets freePolRec take a record that is only partly filled, as the error paths
// of readPolicy do.
PolRec *createPolRec()
{
    return static_cast<PolRec *>(std::calloc(1, sizeof(PolRec)));
}

void freePolRec(PolRec *rec)
{
    if (rec == nullptr)
        return;
    std::free(rec->msgId);
    std::free(rec->msgText);
    for (char *x : rec->extra)
        std::free(x);
    std::free(rec);
}

// Releases a policy's records; with unset, also the annotations of their
// message ids.
static void freePolicy(ApiDB *db, Policy *pol, bool unset)
{
    Tcl_HashSearch search;
    for (Tcl_HashEntry *e = Tcl_FirstHashEntry(&pol->records, &search); e != nullptr;
         e = Tcl_NextHashEntry(&search)) {
        PolRec *rec = static_cast<PolRec *>(Tcl_GetHashValue(e));
        // Several records may carry the same message id, so the variable can already be gone; it
        // is looked up before it is unset.
        if (unset && rec != nullptr && rec->msgId != nullptr &&
            Tcl_GetVar2(db->interp, INFOBASE, rec->msgId, TCL_GLOBAL_ONLY) != nullptr)
            Tcl_UnsetVar2(db->interp, INFOBASE, rec->msgId, TCL_GLOBAL_ONLY);
        freePolRec(rec);
    }
    Tcl_DeleteHashTable(&pol->records);
    delete pol;
}

void policyRemove(ApiDB *db, Tcl_HashEntry *entry)
{
    // The policy is reachable only through the entry's value, so it is freed before the entry is
    // deleted.
    freePolicy(db, static_cast<Policy *>(Tcl_GetHashValue(entry)), true);
    Tcl_DeleteHashEntry(entry);
}

void ftf_Policy(ApiDB *db, Tcl_HashTable *table)
{
    // While the interpreter is being deleted its variables go anyway.
    bool unset = db->interp != nullptr && !Tcl_InterpDeleted(db->interp);
    Tcl_HashSearch search;
    // Freeing a policy leaves its entry in the outer table, so the search stays valid; the entries
    // go together with the table afterwards.
    for (Tcl_HashEntry *e = Tcl_FirstHashEntry(table, &search); e != nullptr; e = Tcl_NextHashEntry(&search))
        freePolicy(db, static_cast<Policy *>(Tcl_GetHashValue(e)), unset);
    Tcl_DeleteHashTable(table);
}

int policyActive(ApiDB *db)
{
    int n = 0;
    Tcl_HashSearch search;
    for (Tcl_HashEntry *e = Tcl_FirstHashEntry(apiTable(db, policyTab), &search); e != nullptr;
         e = Tcl_NextHashEntry(&search))
        if (static_cast<Policy *>(Tcl_GetHashValue(e))->added)
            n++;
    return n;
}

// The position of a word in a list, or -1 when it is not there; case counts.
static int wordIndex(const char *word, const char *const *words, int count)
{
    for (int i = 0; i < count; i++)
        if (std::strcmp(word, words[i]) == 0)
            return i;
    return -1;
}

// A text line without its newline (a last line may have none).
static char *textLine(char *buf)
{
    size_t n = std::strlen(buf);
    if (n > 0 && buf[n - 1] == '\n')
        buf[n - 1] = '\0';
    return strdup(buf);
}

// Reads the records of a policy file into its table; 0 on the first bad
// record, with the records before it kept.
static int readPolicy(ApiDB *db, FILE *fp, Policy *pol)
{
    Tcl_Interp *interp = db->interp;
    char *buf = db->buffer;
    // A record is a header line of five words, a message line and up to three extra lines. Blank
    // lines before a header are skipped, and the end of the file there is the normal end of
    // reading.
    for (;;) {
        do {
            if (std::fgets(buf, APIDB_BUFSIZE, fp) == nullptr)
                return 1;
        } while (buf[0] == '\n');

        char *words[5];
        words[0] = qv_strtok(db, buf, 1);
        if (words[0] == nullptr) {
            Tcl_AppendResult(interp, "out of memory", (char *)nullptr);
            return 0;
        }
        for (int i = 1; i < 5; i++) {
            if ((words[i] = qv_strtok(db, nullptr, 1)) == nullptr) {
                Tcl_AppendElement(interp, buf);
                return 0;
            }
        }
        // The words point into buf, which the next fgets overwrites, so those still needed are
        // copied first. The second word must be present but is not used.
        std::string ident = words[0], type = words[2], cls = words[3], id = words[4];

        // The message line is mandatory: a blank line or the end of the file here makes the record
        // bad.
        if (std::fgets(buf, APIDB_BUFSIZE, fp) == nullptr || buf[0] == '\n') {
            char *nl = std::strchr(buf, '\n');
            if (nl != nullptr)
                *nl = '\0';
            Tcl_AppendElement(interp, buf);
            return 0;
        }
        PolRec *rec = createPolRec();
        if (rec == nullptr || (rec->msgText = textLine(buf)) == nullptr ||
            (rec->msgId = strdup(id.c_str())) == nullptr) {
            freePolRec(rec);
            Tcl_AppendElement(interp, "out of memory");
            return 0;
        }
        // A blank line or the end of the file ends the extra lines early and leaves the other
        // slots null. After three of them the next line that is not blank is taken as a new
        // header.
        for (int i = 0; i < 3; i++) {
            if (std::fgets(buf, APIDB_BUFSIZE, fp) == nullptr || buf[0] == '\n')
                break;
            if ((rec->extra[i] = textLine(buf)) == nullptr) {
                freePolRec(rec);
                Tcl_AppendElement(interp, "out of memory");
                return 0;
            }
        }

        // The word is stored as its index. Records with an unknown type or class never reach the
        // table, so apiCheckPolicy can index the word lists without a check.
        rec->msgType = wordIndex(type.c_str(), qv_ErrTypes, 3);
        if (rec->msgType < 0) {
            freePolRec(rec);
            Tcl_AppendResult(interp, "unknown message type '", type.c_str(), "'", (char *)nullptr);
            return 0;
        }
        rec->msgClass = wordIndex(cls.c_str(), qv_ErrClasses, 6);
        if (rec->msgClass < 0) {
            freePolRec(rec);
            Tcl_AppendResult(interp, "unknown message class '", cls.c_str(), "'", (char *)nullptr);
            return 0;
        }
        int isNew;
        Tcl_HashEntry *e = Tcl_CreateHashEntry(&pol->records, ident.c_str(), &isNew);
        if (e == nullptr) {
            freePolRec(rec);
            Tcl_AppendElement(interp, "unable to create policy hash entry");
            return 0;
        }
        // An identifier named twice in one file keeps its last record; the earlier one is freed
        // before its pointer is overwritten.
        if (!isNew)
            freePolRec(static_cast<PolRec *>(Tcl_GetHashValue(e)));
        Tcl_SetHashValue(e, rec);
    }
}

int policyAdd(ApiDB *db, const char *path)
{
    Tcl_Interp *interp = db->interp;
    FILE *fp = std::fopen(path, "r");
    if (fp == nullptr) {
        Tcl_AppendResult(interp, "unable to open policy file: ", path, (char *)nullptr);
        return 0;
    }
    Policy *pol = new (std::nothrow) Policy;
    if (pol == nullptr) {
        std::fclose(fp);
        Tcl_AppendResult(interp, "unable to create policy table", (char *)nullptr);
        return 0;
    }
    // The table must be initialised before any path that calls freePolicy, which deletes it.
    Tcl_InitHashTable(&pol->records, TCL_STRING_KEYS);
    pol->added = 0;
    // qv_strtok splits the header lines by this table, so it is read before readPolicy runs.
    apiCharClassInit(db);
    int isNew;
    Tcl_HashEntry *e = Tcl_CreateHashEntry(apiTable(db, policyTab), path, &isNew);
    if (e == nullptr) {
        std::fclose(fp);
        freePolicy(db, pol, false);
        Tcl_AppendResult(interp, "unable to create policy entry", (char *)nullptr);
        return 0;
    }
    // Adding a path again starts its policy afresh.
    if (!isNew)
        freePolicy(db, static_cast<Policy *>(Tcl_GetHashValue(e)), false);
    Tcl_SetHashValue(e, pol);

    // On failure the policy stays in the table with the records read so far, but added is still 0,
    // so no check uses it.
    int ok = readPolicy(db, fp, pol);
    std::fclose(fp);
    if (!ok)
        return 0;
    std::string adb = path;
    // The annotation file's name is the policy's with the last suffix replaced: "rules.pol" gives
    // "rules.adb", and so does plain "rules".
    size_t dot = adb.rfind('.');
    if (dot != std::string::npos)
        adb.erase(dot);
    adb += ".adb";
    // A missing or malformed annotation file leaves the policy inactive, even though its records
    // were read.
    pol->added = loadAnnotations(db, adb.c_str());
    return pol->added;
}

void apiCheckPolicy(ApiDB *db, const char *identifier, const char *fileText, long line, FILE *errorStream)
{
    Tcl_HashSearch search;
    for (Tcl_HashEntry *e = Tcl_FirstHashEntry(apiTable(db, policyTab), &search); e != nullptr;
         e = Tcl_NextHashEntry(&search)) {
        Policy *pol = static_cast<Policy *>(Tcl_GetHashValue(e));
        if (!pol->added)
            continue;
        Tcl_HashEntry *re = Tcl_FindHashEntry(&pol->records, identifier);
        if (re == nullptr)
            continue;
        const PolRec *rec = static_cast<const PolRec *>(Tcl_GetHashValue(re));
        const char *type = qv_ErrTypes[rec->msgType], *cls = qv_ErrClasses[rec->msgClass];
        // The buffer is sized from the summed lengths of the strings written below, so a new
        // string field has to be added to this sum as well.
        size_t text = std::strlen(fileText) + std::strlen(type) + std::strlen(rec->msgId) + std::strlen(cls) +
                      std::strlen(rec->msgText);
        for (const char *x : rec->extra)
            if (x != nullptr)
                text += std::strlen(x);
        std::string buf(recordBound(text), '\0');
        RecordWriter w;
        recordBegin(&w, buf.data());
        recordField(&w, REC_FILE, fileText);
        recordField(&w, REC_TYPE, type);
        recordField(&w, REC_MSGID, rec->msgId);
        recordNumber(&w, REC_LINE, (unsigned long)line);
        recordField(&w, REC_CLASS, cls);
        recordField(&w, REC_MESSAGE, rec->msgText);
        // An empty text (a line that began with a NUL byte) would leave a
        // reason of three empty fields, and the reader would take the fields
        // after it from the wrong positions: it is left out.
        int reasons = 0;
        // The counter advances only for texts that are written, so reasons are numbered without
        // gaps: with an empty first text and "b" as the second, "b" becomes reason 0.
        for (const char *x : rec->extra)
            if (x != nullptr && *x != '\0')
                recordField(&w, recordReasonField(reasons++, REC_REASON_TEXT), x);
        char *end = recordEnd(&w);
        std::fwrite(buf.data(), 1, (size_t)(end - buf.data()), errorStream);
    }
}

// Reads an entry's message id and its opening at-sign; false at the end of
// the file. The id ends at white space or at the at-sign, so the white
// space before the at-sign is optional; a missing at-sign leaves the text
// to begin at the next character that is not white space.
static bool readAnnotationId(FILE *fp, std::string &id)
{
    int c;
    do
        c = std::getc(fp);
    while (c != EOF && std::isspace(c));
    if (c == EOF)
        return false;
    id.clear();
    // The id stops at 255 characters. From "m1 @text@" it is "m1", and the file is left standing
    // at "text".
    while (c != EOF && c != '@' && !std::isspace(c) && id.size() < 255) {
        id += (char)c;
        c = std::getc(fp);
    }
    while (c != EOF && std::isspace(c))
        c = std::getc(fp);
    // This character already belongs to the text, so it is put back for the caller. At the end of
    // the file the id still counts as read, and the caller then reports the unfinished entry.
    if (c != '@' && c != EOF)
        std::ungetc(c, fp);
    return true;
}

int loadAnnotations(ApiDB *db, const char *path)
{
    Tcl_Interp *interp = db->interp;
    FILE *fp = std::fopen(path, "r");
    if (fp == nullptr) {
        Tcl_AppendResult(interp, "unable to open message annotation file '", path, "'", (char *)nullptr);
        return 0;
    }
    // One buffer serves all entries and grows in steps of 2048 bytes, keeping the size it has
    // reached.
    size_t capacity = 8192;
    char *text = static_cast<char *>(std::malloc(capacity));
    if (text == nullptr) {
        std::fclose(fp);
        Tcl_AppendResult(interp, "unable to store message annotations", (char *)nullptr);
        return 0;
    }
    int ok = 1;
    std::string id;
    while (ok && readAnnotationId(fp, id)) {
        size_t n = 0;
        int c;
        while ((c = std::getc(fp)) != EOF && c != '@') {
            // One byte is kept for the terminator: with 8192 bytes the buffer grows once 8191
            // characters are held.
            if (n + 1 >= capacity) {
                // The result goes into a separate pointer because a failed realloc leaves the old
                // block allocated, and it is still freed at the end.
                char *grown = static_cast<char *>(std::realloc(text, capacity + 2048));
                if (grown == nullptr) {
                    Tcl_AppendResult(interp, "out of memory", (char *)nullptr);
                    ok = 0;
                    break;
                }
                text = grown;
                capacity += 2048;
            }
            text[n++] = (char)c;
        }
        if (!ok)
            break;
        // A text must be closed by an at-sign. Entries stored before the unfinished one stay in
        // the array.
        if (c == EOF) {
            Tcl_AppendResult(interp, "unexpected end of file in annotation", (char *)nullptr);
            ok = 0;
            break;
        }
        text[n] = '\0';
        // The text is appended to what the variable already holds, so entries with the same id are
        // joined in file order. On failure Tcl leaves the message in the result.
        if (Tcl_SetVar2(interp, INFOBASE, id.c_str(), text, TCL_GLOBAL_ONLY | TCL_APPEND_VALUE | TCL_LEAVE_ERR_MSG) ==
            nullptr)
            ok = 0;
    }
    std::free(text);
    std::fclose(fp);
    return ok;
}
