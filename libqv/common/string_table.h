// The string table of the databases: open addressing over the text's hash
// and a value, the keys' texts held elsewhere (an arena), so that one text
// has one key pointer for the life of the table. A slot keeps the hash and
// the length beside the key, so that a probe reads the key's text only on
// a likely match. Alloc gives the slots' memory: msgdb's large tables take
// huge pages through it.
#ifndef QV_COMMON_STRING_TABLE_H
#define QV_COMMON_STRING_TABLE_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "common/arena.h"

struct StrSlot {
    uint32_t hash; // low half of the text's hash, which also places it
    uint32_t len;
    const char *key; // null: free
    void *value;
};

template <typename Alloc = std::allocator<StrSlot>> struct StrTable {
    std::vector<StrSlot, Alloc> slots;
    size_t used = 0;
    size_t firstSize = 256; // the slots of the first growth, a power of two
};

// The slot of s: its own, or the free one it would take.
template <typename A> StrSlot *strTabSlot(StrTable<A> &t, std::string_view s, uint32_t h)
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

// The slot of s, or null.
template <typename A> StrSlot *strTabFind(StrTable<A> &t, std::string_view s, uint32_t h)
{
    if (t.slots.empty())
        return nullptr;
    StrSlot *slot = strTabSlot(t, s, h);
    return slot->key != nullptr ? slot : nullptr;
}

// Doubles the table's room.
template <typename A> void strTabGrow(StrTable<A> &t)
{
    std::vector<StrSlot, A> old(t.slots.empty() ? t.firstSize : t.slots.size() * 2, StrSlot{0, 0, nullptr, nullptr});
    old.swap(t.slots);
    for (const StrSlot &o : old)
        if (o.key != nullptr)
            *strTabSlot(t, std::string_view(o.key, o.len), o.hash) = o;
}

// Room for one more key: grows when the table would pass half full, so
// that a failure to grow comes before anything is entered.
template <typename A> void strTabReserve(StrTable<A> &t)
{
    if ((t.used + 1) * 2 > t.slots.size())
        strTabGrow(t);
}

// Enters a key that is not in the table; the key's text must outlive it.
template <typename A> StrSlot *strTabAdd(StrTable<A> &t, std::string_view key, uint32_t h, void *value)
{
    strTabReserve(t);
    StrSlot *slot = strTabSlot(t, key, h);
    *slot = StrSlot{h, (uint32_t)key.size(), key.data(), value};
    t.used++;
    return slot;
}

// The table's one copy of s, whose hash is h; a new text is copied into keys.
template <typename A> const char *strTabText(StrTable<A> &t, Arena &keys, std::string_view s, uint32_t h)
{
    if (StrSlot *slot = strTabFind(t, s, h))
        return slot->key;
    strTabReserve(t); // before the copy: a failure leaves nothing behind
    const char *key = arenaStore(keys, s);
    strTabAdd(t, std::string_view(key, s.size()), h, nullptr);
    return key;
}

// Empties the table and gives its memory back.
template <typename A> void strTabClear(StrTable<A> &t)
{
    std::vector<StrSlot, A>().swap(t.slots);
    t.used = 0;
}

#endif
