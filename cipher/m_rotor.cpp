#include "m_rotor.h"

#include <crypt.h>
#include <cctype>
#include <cstdint>
#include <cstring>

int m_rtr_init(RotorState *st, char *key)
{
    const char *hash = crypt(key, key);
    // libcrypt answers an unusable salt with NULL or a text starting with '*'.
    if (hash == nullptr || hash[0] == '*' || std::strlen(hash) < 13)
        return 0;
    signed char s[13];
    std::memcpy(s, hash, 13);
    for (char *p = key; *p; ++p)
        *p = '\0';

    for (int i = 0; i < 256; ++i) {
        st->rotor[i] = (unsigned char)i;
        st->reflector[i] = 0;
    }
    // 32-bit signed arithmetic that wraps: compute in uint32_t, read as int32_t.
    uint32_t seed = 123;
    for (int i = 0; i < 13; ++i)
        seed = seed * (uint32_t)(int32_t)s[i] + (uint32_t)i;
    for (int n = 255; n >= 0; --n) {
        seed = 5 * seed + (uint32_t)(int32_t)s[(255 - n) % 13];
        int32_t r = (int32_t)seed % 65521;
        int k = (r & 255) % (n + 1);
        unsigned char t = st->rotor[k];
        st->rotor[k] = st->rotor[n];
        st->rotor[n] = t;
        if (st->reflector[n] == 0) {
            int a = (r >> 8) & 255;
            for (;;) {
                a = a % n;
                if (st->reflector[a] == 0)
                    break;
                ++a;
            }
            st->reflector[a] = (unsigned char)n;
            st->reflector[n] = (unsigned char)a;
        }
    }
    for (int j = 0; j < 256; ++j)
        st->inverse[st->rotor[j]] = (unsigned char)j;
    st->pos1 = 0;
    st->pos2 = 0;
    return 1;
}

void m_rtr_reset(RotorState *st)
{
    st->pos1 = 0;
    st->pos2 = 0;
}

void m_rtr_crypt(RotorState *st, unsigned char *buf, size_t len)
{
    unsigned char p1 = st->pos1, p2 = st->pos2;
    for (size_t i = 0; i < len; ++i) {
        unsigned char x = st->rotor[(unsigned char)(buf[i] + p1)];
        unsigned char y = st->reflector[(unsigned char)(x + p2)];
        unsigned char z = st->inverse[(unsigned char)(y - p2)];
        buf[i] = (unsigned char)(z - p1);
        if (++p1 == 0)
            ++p2;
    }
    st->pos1 = p1;
    st->pos2 = p2;
}

int m_rtr_iscrypt(const unsigned char *buf, size_t len)
{
    size_t odd = 0;
    for (size_t i = 0; i < len; ++i)
        if (!std::isprint(buf[i]))
            ++odd;
    return odd >= len / 3 ? 1 : 0;
}
