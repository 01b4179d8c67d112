#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "qvcc/variant.h"

namespace {

const std::string ascii13 = "\\][}{^~!#|$@`";

void setVariants(const char *value)
{
    if (value == nullptr)
        unsetenv("VARIANTS");
    else
        setenv("VARIANTS", value, 1);
}

int firstNonIdentity(const VariantTables &t)
{
    for (int i = 0; i < 256; ++i)
        if (t.qv_invariant[i] != i || t.qv_unvariant[i] != i)
            return i;
    return -1;
}

TEST(Variant, UnsetEmptyWrongLengthOrDefaultGiveIdentityTables)
{
    struct {
        const char *value;
        bool record; // getsyntx answers a record
    } cases[] = {
        {nullptr, true},
        {"", true},
        {"\\][}{^~!#|$@", false},    // 12
        {"\\][}{^~!#|$@`x", false},  // 14
        {"\\][}{^~!#|$@`", true},    // the default text
    };
    for (const auto &c : cases) {
        std::string label = c.value ? c.value : "(unset)";
        VariantTables t;
        setVariants("\\]\xc4}{^~!#|$@`"); // leave non-identity tables behind first
        qv_setinvariant(t);
        ASSERT_NE(firstNonIdentity(t), -1);
        setVariants(c.value);
        VariantRecord record;
        VariantRecord *r = getsyntx(record);
        EXPECT_EQ(r != nullptr, c.record) << label;
        if (r != nullptr) {
            EXPECT_EQ(r->codeset, nullptr);
            EXPECT_EQ(std::string((const char *)r->chars, 13), ascii13) << label;
        }
        qv_setinvariant(t);
        EXPECT_EQ(firstNonIdentity(t), -1) << label;
    }
    setVariants(nullptr);
}

TEST(Variant, LocalCharacterAbove127StandsForItsAsciiMeaning)
{
    setVariants("\\]\xc4}{^~!#|$@`");
    VariantTables t;
    qv_setinvariant(t);
    EXPECT_EQ(t.qv_invariant[0xC4], '[');
    EXPECT_EQ(t.qv_unvariant[(unsigned char)'['], 0xC4);
    EXPECT_EQ(t.qv_invariant[(unsigned char)'['], '['); // keeps its own meaning
    for (int i = 0; i < 256; ++i) {
        if (i == 0xC4 || i == '[')
            continue;
        EXPECT_EQ(t.qv_invariant[i], i) << i;
        EXPECT_EQ(t.qv_unvariant[i], i) << i;
    }
    setVariants(nullptr);
}

TEST(Variant, WholeNationalSetAndLaterPositionWins)
{
    std::string local;
    for (int k = 0; k < 13; ++k)
        local += (char)(0xA0 + k);
    setVariants(local.c_str());
    VariantTables t;
    qv_setinvariant(t);
    for (int k = 0; k < 13; ++k) {
        unsigned char a = (unsigned char)ascii13[k];
        EXPECT_EQ(t.qv_invariant[0xA0 + k], a) << k;
        EXPECT_EQ(t.qv_unvariant[a], 0xA0 + k) << k;
        EXPECT_EQ(t.qv_invariant[a], a) << k;
    }

    // 'X' given for backslash and right bracket: the right bracket wins.
    setVariants("XX[}{^~!#|$@`");
    qv_setinvariant(t);
    EXPECT_EQ(t.qv_invariant[(unsigned char)'X'], ']');
    EXPECT_EQ(t.qv_unvariant[(unsigned char)'\\'], 'X');
    EXPECT_EQ(t.qv_unvariant[(unsigned char)']'], 'X');
    setVariants(nullptr);
}

TEST(Variant, InitBuildsTheTablesOnlyOnce)
{
    setVariants("\\]\xc4}{^~!#|$@`");
    const VariantTables &first = qv_invariantinit();
    EXPECT_EQ(first.qv_invariant[0xC4], '[');
    setVariants(nullptr);
    const VariantTables &again = qv_invariantinit();
    EXPECT_EQ(&again, &first);
    EXPECT_EQ(again.qv_invariant[0xC4], '[');
}

} // namespace
