#include "qvtrans_test_util.h"

#include <cstdint>

#ifdef __SANITIZE_ADDRESS__
// Let an impossible allocation fail as malloc does, so the helpers see it.
extern "C" const char *__asan_default_options() { return "allocator_may_return_null=1"; }
#endif

using namespace qvtrans;
using qvt_test::banner;

TEST(QvtransBasics, FaultIsAnErrorValueAndTheProgramWritesItsBannerByteForByte)
{
    std::string expected = "\n\n\n" + std::string(65, '*') + "\n\n" + std::string(14, ' ') +
                           "ERROR:" + std::string(5, ' ') + "x\n\n" + std::string(65, '*') +
                           "\n\n\n";
    EXPECT_EQ(banner("x"), expected);
    // The library's caller gets the message and goes on.
    std::string caught;
    try {
        fault("x");
    } catch (const Fault &f) {
        caught = f.message;
    }
    EXPECT_EQ(caught, "x");
    EXPECT_EXIT(QVT_AS_PROGRAM(fault("x")), ::testing::ExitedWithCode(1), ::testing::Eq(expected));
}

TEST(QvtransBasics, OutputWrittenBeforeAFaultComesBeforeTheBanner)
{
    EXPECT_EXIT(QVT_AS_PROGRAM({
            qvt_test::T().out.to = stderr;
            qvtrans::out_str(qvt_test::T().out, "@partial record");
            fault("stop");
        }),
        ::testing::ExitedWithCode(1), ::testing::Eq("@partial record" + banner("stop")));
}

TEST(QvtransBasics, FaultfFormatsIntoSpBuff)
{
    EXPECT_EXIT(QVT_AS_PROGRAM(faultf("key %u not found", 42u)), ::testing::ExitedWithCode(1),
                ::testing::Eq(banner("key 42 not found")));
}

TEST(QvtransBasics, XcallocOfNothingGivesNullWhateverTheSize)
{
    EXPECT_EQ(xcalloc(0, 1), nullptr);
    EXPECT_EQ(xcalloc(0, SIZE_MAX), nullptr);
}

TEST(QvtransBasics, XcallocZeroFillsAndXmallocGivesMemory)
{
    auto *p = static_cast<unsigned char *>(xcalloc(64, 4));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 256; i++)
        ASSERT_EQ(p[i], 0);
    std::free(p);
    void *q = xmalloc(100);
    EXPECT_NE(q, nullptr);
    std::free(q);
}

TEST(QvtransBasics, AnImpossibleAllocationStopsWithTheBanner)
{
    // (A sanitizer may say a word of its own first.)
    EXPECT_EXIT(QVT_AS_PROGRAM(xmalloc(SIZE_MAX - 16)), ::testing::ExitedWithCode(1),
                qvt_test::holds(banner("Failed to allocate memory")));
    EXPECT_EXIT(QVT_AS_PROGRAM(xcalloc(SIZE_MAX / 2, 4)), ::testing::ExitedWithCode(1),
                qvt_test::holds(banner("Failed to allocate memory")));
}
