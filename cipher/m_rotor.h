// Rotor cipher of the embedded report script: one 256-position rotor, a
// reflector and the rotor's inverse, stepping like an odometer.
#ifndef QV_CIPHER_M_ROTOR_H
#define QV_CIPHER_M_ROTOR_H

#include <cstddef>

struct RotorState {
    unsigned char rotor[256];
    unsigned char reflector[256];
    unsigned char inverse[256];
    unsigned char pos1;
    unsigned char pos2;
};
static_assert(sizeof(RotorState) == 770, "RotorState is a block of 770 bytes");

// Builds the state from the key and overwrites the key text with zero bytes.
// Returns 0 when the C library's crypt cannot use the key (only the build step
// can meet that); the state is then left untouched.
int m_rtr_init(RotorState *state, char *key);
void m_rtr_reset(RotorState *state);
void m_rtr_crypt(RotorState *state, unsigned char *buf, size_t len);
int m_rtr_iscrypt(const unsigned char *buf, size_t len);

#endif
