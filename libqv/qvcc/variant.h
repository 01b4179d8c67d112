// The variant-character map: local characters of an ISO 646 national variant
// and the ASCII characters of C's syntax that they stand for.
#ifndef QV_VARIANT_H
#define QV_VARIANT_H

// The thirteen, in the fixed order: backslash, right bracket, left bracket,
// right brace, left brace, circumflex, tilde, exclamation mark, number sign,
// vertical line, dollar sign, commercial at, grave accent.
struct VariantRecord {
    const char *codeset;
    unsigned char chars[13];
};

// Byte (as unsigned) -> the ASCII character it stands for.
extern unsigned char qv_invariant[256];
// ASCII character -> its local form.
extern unsigned char qv_unvariant[256];

void qv_invariantinit();
void qv_setinvariant();
VariantRecord *getsyntx();

#endif
