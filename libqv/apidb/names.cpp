#include "apidb/names.h"

#include "common/hash.h"

#include <cstring>

static const size_t NAME_BLOCK = 1 << 16;

static void *carve(ApiNames *names, size_t bytes)
{
    bytes = (bytes + 7) & ~(size_t)7;
    if (names->blocks.empty() || names->blockUsed + bytes > names->blockSize) {
        size_t size = bytes > NAME_BLOCK ? bytes : NAME_BLOCK;
        names->blocks.emplace_back(new char[size]);
        names->blockSize = size;
        names->blockUsed = 0;
    }
    void *p = names->blocks.back().get() + names->blockUsed;
    names->blockUsed += bytes;
    return p;
}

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

    ApiName *n = static_cast<ApiName *>(carve(names, sizeof(ApiName) + len + 1));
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
    names->blocks.clear();
    names->blockUsed = 0;
    names->blockSize = 0;
}
