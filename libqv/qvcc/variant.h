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

// The two maps of one variant record.
struct VariantTables {
    // Byte (as unsigned) -> the ASCII character it stands for.
    unsigned char qv_invariant[256];
    // ASCII character -> its local form.
    unsigned char qv_unvariant[256];
};

// The process's tables, from VARIANTS as the first call finds it: built by
// that call and never again, so that they are constant once made.
const VariantTables &qv_invariantinit();
// Builds tables from getsyntx, as the environment says now.
void qv_setinvariant(VariantTables &tables);
// The variant record VARIANTS gives, in record; null when it has the wrong
// length.
VariantRecord *getsyntx(VariantRecord &record);

#endif
