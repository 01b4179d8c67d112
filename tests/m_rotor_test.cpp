#include "m_rotor.h"

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

RotorState stateFor(const char *key)
{
    std::vector<char> k(key, key + std::strlen(key) + 1);
    RotorState st;
    EXPECT_EQ(m_rtr_init(&st, k.data()), 1);
    return st;
}

std::string hexOf(const unsigned char *p, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

// The fixtures were written by tests/fixtures/rotor/rotor_kat.py, an
// implementation of the key schedule apart from the code under test.
TEST(RotorInit, MatchesKnownAnswer)
{
    for (const char *key : {"abcdefgh", "Zq.9/xW"}) {
        std::string file = std::string(key);
        for (char &c : file)
            if (c == '/')
                c = '_';
        std::ifstream in(std::string(QV_TEST_SRC) + "/fixtures/rotor/kat_" + file + ".txt");
        ASSERT_TRUE(in) << file;
        std::map<std::string, std::string> want;
        std::string label, value;
        while (in >> label >> value)
            want[label] = value;
        RotorState st = stateFor(key);
        EXPECT_EQ(hexOf(st.rotor, 256), want["rotor"]) << key;
        EXPECT_EQ(hexOf(st.reflector, 256), want["reflector"]) << key;
        EXPECT_EQ(hexOf(st.inverse, 256), want["inverse"]) << key;
        EXPECT_EQ(st.pos1, 0);
        EXPECT_EQ(st.pos2, 0);
    }
}

TEST(RotorInit, TablesAreConsistent)
{
    RotorState st = stateFor("abcdefgh");
    for (int v = 0; v < 256; ++v) {
        EXPECT_EQ(st.reflector[st.reflector[v]], v);
        EXPECT_EQ(st.inverse[st.rotor[v]], v);
    }
}

TEST(RotorInit, ZeroesTheKey)
{
    char key[] = "abcdefgh";
    RotorState st;
    ASSERT_EQ(m_rtr_init(&st, key), 1);
    for (size_t i = 0; i < sizeof key; ++i)
        EXPECT_EQ(key[i], '\0') << i;
}

TEST(RotorInit, RefusesKeyCryptCannotUse)
{
    char key[] = "!!bad";
    RotorState st;
    EXPECT_EQ(m_rtr_init(&st, key), 0);
}

TEST(RotorCrypt, RoundTripWithCopyOfState)
{
    RotorState st = stateFor("abcdefgh");
    st.pos1 = 250; // start anywhere: the copy carries the positions along
    st.pos2 = 7;
    RotorState copy = st;
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += (char)(i * 7 + 3);
    std::vector<unsigned char> buf(text.begin(), text.end());
    m_rtr_crypt(&st, buf.data(), buf.size());
    EXPECT_NE(std::string(buf.begin(), buf.end()), text);
    m_rtr_crypt(&copy, buf.data(), buf.size());
    EXPECT_EQ(std::string(buf.begin(), buf.end()), text);
}

TEST(RotorCrypt, ResetRestoresAndNoResetDoesNot)
{
    RotorState st = stateFor("abcdefgh");
    const std::string text = "proc main {} { puts \"hello, world\" }\n";
    std::vector<unsigned char> buf(text.begin(), text.end());
    m_rtr_crypt(&st, buf.data(), buf.size());
    std::vector<unsigned char> cipher = buf;
    m_rtr_crypt(&st, buf.data(), buf.size()); // positions have moved on
    EXPECT_NE(std::string(buf.begin(), buf.end()), text);
    buf = cipher;
    m_rtr_reset(&st);
    m_rtr_crypt(&st, buf.data(), buf.size());
    EXPECT_EQ(std::string(buf.begin(), buf.end()), text);
}

TEST(RotorCrypt, StepsLikeAnOdometer)
{
    RotorState st = stateFor("abcdefgh");
    st.pos1 = 17;
    st.pos2 = 255;
    std::vector<unsigned char> buf(256, 'x');
    m_rtr_crypt(&st, buf.data(), buf.size());
    EXPECT_EQ(st.pos1, 17);
    EXPECT_EQ(st.pos2, 0); // wrapped with pos1
}

TEST(RotorIsCrypt, ThirdNonPrintableIsEnciphered)
{
    const unsigned char text[] = "set x 1; puts $x";
    EXPECT_EQ(m_rtr_iscrypt(text, sizeof text - 1), 0);
    unsigned char mixed[9] = {'a', 'b', 'c', 'd', 'e', 'f', 1, 2, 3};
    EXPECT_EQ(m_rtr_iscrypt(mixed, 9), 1); // 3 of 9: exactly a third
    EXPECT_EQ(m_rtr_iscrypt(mixed, 7), 0); // 1 of 7: below 7 / 3
    EXPECT_EQ(m_rtr_iscrypt(mixed, 0), 1);
}

} // namespace
