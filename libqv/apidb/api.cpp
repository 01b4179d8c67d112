#include "apidb/api.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "apidb/ident.h"

const char *apiHeaderName(const char *headerKey)
{
    const char *dot = std::strchr(headerKey, '.');
    return dot != nullptr ? dot + 1 : headerKey;
}

// Appends a standard or header entry to the loading file's list unless
// the list has it already; stamp is the record's note of the last file
// that listed it, which saves searching the list at every reference.
static int addOnce(ApiDB *db, DArray *list, Tcl_HashEntry *entry, uint64_t *stamp)
{
    if (*stamp == db->fileSerial)
        return 1;
    if (DArrayAddElement(list, &entry) < 0)
        return 0;
    *stamp = db->fileSerial;
    return 1;
}

static HdrInfo *createHdr()
{
    HdrInfo *h = static_cast<HdrInfo *>(std::calloc(1, sizeof(HdrInfo)));
    if (h != nullptr && !DArrayInit(&h->apis, sizeof(Tcl_HashEntry *), 8, 8)) {
        std::free(h);
        return nullptr;
    }
    return h;
}

static StdInfo *createStd()
{
    StdInfo *s = static_cast<StdInfo *>(std::calloc(1, sizeof(StdInfo)));
    if (s != nullptr && !DArrayInit(&s->hdrs, sizeof(Tcl_HashEntry *), 8, 8)) {
        std::free(s);
        return nullptr;
    }
    return s;
}

// Creates the API record of a new apiTab entry, with its header and
// standard when the identifier names them.
static ApiInfo *createApi(ApiDB *db, Tcl_HashEntry *apiEntry, int kind, const char *hdrKey)
{
    ApiInfo *api = static_cast<ApiInfo *>(std::calloc(1, sizeof(ApiInfo)));
    if (api == nullptr)
        return nullptr;
    if (!DArrayInit(&api->uses, sizeof(ApiUse), 16, 16)) {
        std::free(api);
        return nullptr;
    }
    api->kind = kind;
    Tcl_SetHashValue(apiEntry, api);
    StdInfo *std = nullptr;
    if (hdrKey != nullptr) {
        int hdrNew;
        Tcl_HashEntry *he = Tcl_CreateHashEntry(apiTable(db, hdrTab), hdrKey, &hdrNew);
        HdrInfo *hdr = static_cast<HdrInfo *>(Tcl_GetHashValue(he));
        if (hdrNew) {
            if ((hdr = createHdr()) == nullptr)
                return nullptr;
            Tcl_SetHashValue(he, hdr);
        }
        if (hdr == nullptr || DArrayAddElement(&hdr->apis, &apiEntry) < 0)
            return nullptr;
        api->hdr = he;
        std::string stdName(hdrKey, std::strcspn(hdrKey, "."));
        int stdNew;
        Tcl_HashEntry *se = Tcl_CreateHashEntry(apiTable(db, stdTab), stdName.c_str(), &stdNew);
        std = static_cast<StdInfo *>(Tcl_GetHashValue(se));
        if (stdNew) {
            if ((std = createStd()) == nullptr)
                return nullptr;
            Tcl_SetHashValue(se, std);
        }
        if (std == nullptr || (hdrNew && DArrayAddElement(&std->hdrs, &he) < 0))
            return nullptr;
        api->std = se;
    }
    if (kind == 13) {
        if (std != nullptr)
            std->atApis++;
        db->stats[apiAtNew]++;
    } else {
        if (std != nullptr)
            std->ctApis++;
        db->stats[apiCtNew]++;
    }
    return api;
}

static int tokenFailed(ApiDB *db, const char *identifier)
{
    Tcl_AppendResult(db->interp, "unable to add API token \"", identifier, "\"", (char *)nullptr);
    return 0;
}

int addToken(ApiDB *db, const char *identifier, Position *pos, int kind)
{
    return addTokenNamed(db, identifier, nullptr, pos, kind);
}

int addTokenNamed(ApiDB *db, const char *identifier, ApiName *n, Position *pos, int kind)
{
    if (n == nullptr) {
        const char *last = std::strrchr(identifier, '.');
        // standard.name alone names no header: not an API reference.
        if (last != nullptr && std::strchr(identifier, '.') == last)
            return 1;
        const char *name = last != nullptr ? last + 1 : identifier;
        n = apiNameGet(&db->names, name, std::strlen(name));
    }
    const char *name = n->text;
    int seen = seenNew(db, n);

    ApiInfo *api = n->api;
    if (api == nullptr) {
        int isNew;
        Tcl_HashEntry *ae = Tcl_CreateHashEntry(apiTable(db, apiTab), name, &isNew);
        if (isNew) {
            // The header key is cut out of a copy; identifiers come from
            // lines of at most APIDB_BUFSIZE - 1 bytes, so it fits.
            char copy[APIDB_BUFSIZE];
            const char *hdrKey = nullptr;
            const char *last = std::strrchr(identifier, '.');
            if (last != nullptr) {
                size_t at = (size_t)(last - identifier);
                if (at >= sizeof copy)
                    return tokenFailed(db, identifier);
                std::memcpy(copy, identifier, at);
                copy[at] = '\0';
                hdrKey = copy;
            }
            api = createApi(db, ae, kind, hdrKey);
        } else {
            api = static_cast<ApiInfo *>(Tcl_GetHashValue(ae));
        }
        if (api == nullptr)
            return tokenFailed(db, identifier);
        n->api = api;
    }
    StdInfo *std = nullptr;
    HdrInfo *hdr = nullptr;
    if (api->std != nullptr && (std = static_cast<StdInfo *>(Tcl_GetHashValue(api->std))) == nullptr)
        return tokenFailed(db, identifier);
    if (api->hdr != nullptr && (hdr = static_cast<HdrInfo *>(Tcl_GetHashValue(api->hdr))) == nullptr)
        return tokenFailed(db, identifier);

    FileInfo *fi = db->curFile;
    if (hdr != nullptr)
        hdr->uses++;
    if (std != nullptr && !addOnce(db, &fi->stds, api->std, &std->listedIn))
        return tokenFailed(db, identifier);
    if (hdr != nullptr && !addOnce(db, &fi->hdrs, api->hdr, &hdr->listedIn))
        return tokenFailed(db, identifier);
    if (kind == 13) {
        if (std != nullptr)
            std->atUses++;
        if (seen)
            fi->stats[apiAtNew]++;
        fi->stats[apiAtUses]++;
        db->stats[apiAtUses]++;
    } else {
        if (std != nullptr)
            std->ctUses++;
        if (seen)
            fi->stats[apiCtNew]++;
        fi->stats[apiCtUses]++;
        db->stats[apiCtUses]++;
    }
    apiAddLater(db, &api->uses, ApiUse{pos->fileEntry, pos->line});
    return 1;
}

void ftf_Stds(ApiDB *, Tcl_HashTable *table)
{
    Tcl_HashSearch search;
    for (Tcl_HashEntry *e = Tcl_FirstHashEntry(table, &search); e != nullptr; e = Tcl_NextHashEntry(&search)) {
        StdInfo *s = static_cast<StdInfo *>(Tcl_GetHashValue(e));
        if (s != nullptr) {
            DArrayFree(&s->hdrs);
            std::free(s);
        }
    }
    Tcl_DeleteHashTable(table);
}

void ftf_Hdrs(ApiDB *, Tcl_HashTable *table)
{
    Tcl_HashSearch search;
    for (Tcl_HashEntry *e = Tcl_FirstHashEntry(table, &search); e != nullptr; e = Tcl_NextHashEntry(&search)) {
        HdrInfo *h = static_cast<HdrInfo *>(Tcl_GetHashValue(e));
        if (h != nullptr) {
            DArrayFree(&h->apis);
            std::free(h);
        }
    }
    Tcl_DeleteHashTable(table);
}

void ftf_Apis(ApiDB *, Tcl_HashTable *table)
{
    Tcl_HashSearch search;
    for (Tcl_HashEntry *e = Tcl_FirstHashEntry(table, &search); e != nullptr; e = Tcl_NextHashEntry(&search)) {
        ApiInfo *a = static_cast<ApiInfo *>(Tcl_GetHashValue(e));
        if (a != nullptr) {
            DArrayFree(&a->uses);
            std::free(a);
        }
    }
    Tcl_DeleteHashTable(table);
}
