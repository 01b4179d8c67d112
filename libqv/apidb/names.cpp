#include "apidb/names.h"

#include "common/arena.h"
#include "common/hash.h"

#include <cstring>

static void grow(ApiNames *names)
{
    size_t size = names->slots.empty() ? 1024 : names->slots.size() * 2;
    std::vector<ApiName *> slots(size, nullptr);
    for (ApiName *n : names->slots) {
        if (n == nullptr)
            continue;
        size_t i = n->hash & (size - 1);
        while (slots[i] != nullptr)
            i = (i + 1) & (size - 1);
        slots[i] = n;
    }
    names->slots.swap(slots);
}

ApiName *apiNameGet(ApiNames *names, const char *text, size_t len)
{
    return apiNameGetHashed(names, text, len, qv_hashText(text, len));
}

ApiName *apiNameGetHashed(ApiNames *names, const char *text, size_t len, uint64_t h)
{
    if (2 * (names->count + 1) > names->slots.size())
        grow(names);
    size_t mask = names->slots.size() - 1;
    size_t i = h & mask;
    for (ApiName *n; (n = names->slots[i]) != nullptr; i = (i + 1) & mask)
        if (n->hash == h && n->len == len && std::memcmp(n->text, text, len) == 0)
            return n;

    ApiName *n = reinterpret_cast<ApiName *>(arenaAlloc(names->arena, sizeof(ApiName) + len + 1, alignof(ApiName)));
    std::memset(static_cast<void *>(n), 0, sizeof *n);
    char *copy = reinterpret_cast<char *>(n + 1);
    std::memcpy(copy, text, len);
    copy[len] = '\0';
    n->text = copy;
    n->len = len;
    n->hash = h;
    names->slots[i] = n;
    names->count++;
    return n;
}

void apiNamesClear(ApiNames *names)
{
    names->slots.clear();
    names->slots.shrink_to_fit();
    names->count = 0;
    arenaClear(names->arena);
}
