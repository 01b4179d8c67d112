#include "apidb/names.h"

#include "common/arena.h"
#include "common/hash.h"

#include <cstring>

ApiName *apiNameGet(ApiNames *names, const char *text, size_t len)
{
    return apiNameGetHashed(names, text, len, qv_hashText(text, len));
}

ApiName *apiNameGetHashed(ApiNames *names, const char *text, size_t len, uint64_t h)
{
    std::string_view s(text, len);
    if (StrSlot *slot = strTabFind(names->table, s, (uint32_t)h))
        return static_cast<ApiName *>(slot->value);

    strTabReserve(names->table); // before the record: a failure leaves nothing behind
    ApiName *n = reinterpret_cast<ApiName *>(arenaAlloc(names->arena, sizeof(ApiName) + len + 1, alignof(ApiName)));
    std::memset(static_cast<void *>(n), 0, sizeof *n);
    char *copy = reinterpret_cast<char *>(n + 1);
    std::memcpy(copy, text, len);
    copy[len] = '\0';
    n->text = copy;
    n->len = len;
    n->hash = h;
    strTabAdd(names->table, std::string_view(copy, len), (uint32_t)h, n);
    return n;
}

void apiNamesClear(ApiNames *names)
{
    strTabClear(names->table);
    arenaClear(names->arena);
    strTabClear(names->dropped);
    arenaClear(names->droppedTexts);
    std::vector<const char *>().swap(names->droppedLog);
    std::vector<const char *>().swap(names->droppedRecent);
    names->droppedIndexed = false;
}

void apiNameDropped(ApiNames *names, const char *text, size_t len, uint64_t hash)
{
    std::string_view s(text, len);
    if (names->droppedIndexed) {
        strTabText(names->dropped, names->droppedTexts, s, (uint32_t)hash);
        return;
    }
    if (names->droppedRecent.empty())
        names->droppedRecent.assign(4096, nullptr);
    const char *&recent = names->droppedRecent[hash & 4095];
    if (recent != nullptr && std::strncmp(recent, text, len) == 0 && recent[len] == '\0')
        return;
    recent = arenaStore(names->droppedTexts, s);
    names->droppedLog.push_back(recent);
}

bool apiNameWasDropped(ApiNames *names, const char *text, size_t len, uint64_t hash)
{
    if (!names->droppedIndexed) {
        for (const char *t : names->droppedLog) {
            std::string_view s(t);
            uint32_t h = (uint32_t)qv_hashText(s.data(), s.size());
            if (strTabFind(names->dropped, s, h) == nullptr)
                strTabAdd(names->dropped, s, h, nullptr);
        }
        std::vector<const char *>().swap(names->droppedLog);
        std::vector<const char *>().swap(names->droppedRecent);
        names->droppedIndexed = true;
    }
    return strTabFind(names->dropped, std::string_view(text, len), (uint32_t)hash) != nullptr;
}
