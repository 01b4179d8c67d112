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

int firstNonIdentity()
{
    for (int i = 0; i < 256; ++i)
        if (qv_invariant[i] != i || qv_unvariant[i] != i)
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
        setVariants("\\]\xc4}{^~!#|$@`"); // leave non-identity tables behind first
        qv_setinvariant();
        ASSERT_NE(firstNonIdentity(), -1);
        setVariants(c.value);
        VariantRecord *r = getsyntx();
        EXPECT_EQ(r != nullptr, c.record) << label;
        if (r != nullptr) {
            EXPECT_EQ(r->codeset, nullptr);
            EXPECT_EQ(std::string((const char *)r->chars, 13), ascii13) << label;
        }
        qv_setinvariant();
        EXPECT_EQ(firstNonIdentity(), -1) << label;
    }
    setVariants(nullptr);
}

TEST(Variant, LocalCharacterAbove127StandsForItsAsciiMeaning)
{
    setVariants("\\]\xc4}{^~!#|$@`");
    qv_setinvariant();
    EXPECT_EQ(qv_invariant[0xC4], '[');
    EXPECT_EQ(qv_unvariant[(unsigned char)'['], 0xC4);
    EXPECT_EQ(qv_invariant[(unsigned char)'['], '['); // keeps its own meaning
    for (int i = 0; i < 256; ++i) {
        if (i == 0xC4 || i == '[')
            continue;
        EXPECT_EQ(qv_invariant[i], i) << i;
        EXPECT_EQ(qv_unvariant[i], i) << i;
    }
    setVariants(nullptr);
}

TEST(Variant, WholeNationalSetAndLaterPositionWins)
{
    std::string local;
    for (int k = 0; k < 13; ++k)
        local += (char)(0xA0 + k);
    setVariants(local.c_str());
    qv_setinvariant();
    for (int k = 0; k < 13; ++k) {
        unsigned char a = (unsigned char)ascii13[k];
        EXPECT_EQ(qv_invariant[0xA0 + k], a) << k;
        EXPECT_EQ(qv_unvariant[a], 0xA0 + k) << k;
        EXPECT_EQ(qv_invariant[a], a) << k;
    }

    // 'X' given for backslash and right bracket: the right bracket wins.
    setVariants("XX[}{^~!#|$@`");
    qv_setinvariant();
    EXPECT_EQ(qv_invariant[(unsigned char)'X'], ']');
    EXPECT_EQ(qv_unvariant[(unsigned char)'\\'], 'X');
    EXPECT_EQ(qv_unvariant[(unsigned char)']'], 'X');
    setVariants(nullptr);
}

TEST(Variant, InitBuildsTheTablesOnlyOnce)
{
    setVariants("\\]\xc4}{^~!#|$@`");
    qv_invariantinit();
    EXPECT_EQ(qv_invariant[0xC4], '[');
    setVariants(nullptr);
    qv_invariantinit();
    EXPECT_EQ(qv_invariant[0xC4], '[');
}

} // namespace
