/*
 * Checks the notes that may follow an API reference and the header inclusions given by hi lines. A
 * load files both in load order beside the API tables; guards and includes list them, and init
 * empties them. Most tests load the same symbol text, kSymbols, and compare the listed elements,
 * whose inner lists elements() leaves unsplit.
 */
#include <string>
#include <vector>

#include "apidb_fixture.h"

using GuardsTest = ApidbTest;

namespace {

// Yields four notes and two inclusions. The printf line has no note, so it counts as a use but is
// not listed by guards.
const char *const kSymbols = "hi\tm.c\t1\t<signal.h>\n"
                             "hi\tm.c\t3\t<termios.h>if:!defined(_WIN32)\n"
                             "hi m.c 4 termios.h\n"  // no header in brackets: a short line, skipped
                             "at\tm.c\t9\t5\tplatform.signal.SIGCLD\tif:defined(SIGCLD)\n"
                             "ct\tm.c\t12\t5\tposix.unistd.fork\tif:HAVE_FORK cfg:HAVE_FORK=1\n"
                             "at\tm.c\t13\t9\tposix.fcntl.O_NOCTTY\tfallback\n"
                             "le\tm.c\t14\t1\tansi.stdio.stderr\tif:defined(__GLIBC__)\n"
                             "ct\tm.c\t15\t1\tansi.stdio.printf\n"
                             "at\tm.c\t16\t1\tansi.size_t\tif:X\n";  // one dot: no API, no note

} // namespace

TEST_F(GuardsTest, NotesAndInclusionsAreKeptInLoadOrderBesideTheApis)
{
    load("m.qvs", kSymbols);
    ASSERT_EQ(apidb({"guards"}), TCL_OK);
    // An element is itself a list of name, file, line and note, without the column. A note holding
    // a blank is therefore braced, as for fork.
    EXPECT_EQ(elements(), (std::vector<std::string>{"SIGCLD m.c 9 if:defined(SIGCLD)",
                                                    "fork m.c 12 {if:HAVE_FORK cfg:HAVE_FORK=1}",
                                                    "O_NOCTTY m.c 13 fallback",
                                                    "stderr m.c 14 if:defined(__GLIBC__)"}));
    ASSERT_EQ(apidb({"includes"}), TCL_OK);
    // An inclusion loses the if: prefix that a note keeps, and one without a condition ends in an
    // empty element.
    EXPECT_EQ(elements(), (std::vector<std::string>{"signal.h m.c 1 {}", "termios.h m.c 3 !defined(_WIN32)"}));
    // The references are filed as ever: the note is no part of the name.
    ASSERT_EQ(apidb({"apis", "posix", "unistd"}), TCL_OK);
    EXPECT_EQ(elements(), std::vector<std::string>{"fork() 1"});
    // The three are fork, stderr and printf; the dotted le line counts as ct.
    EXPECT_EQ(stats()[apiCtUses], 3);
}

TEST_F(GuardsTest, SeveralFilesAtOnceGiveWhatOneByOneGives)
{
    std::string a = write("a.qvs", kSymbols);
    std::string b = write("b.qvs", "hi b.c 2 <sys/ioctl.h>\nat b.c 5 1 platform.signal.SIGCLD if:defined(SIGCLD)\n");
    // Starts from an empty database each time, so that the second run does not add to the first,
    // and answers the notes followed by the inclusions.
    auto answers = [&](bool together) {
        EXPECT_EQ(apidb({"init"}), TCL_OK);
        if (together) {
            EXPECT_EQ(apidb({"load", a, b}), TCL_OK) << result();
        } else {
            EXPECT_EQ(apidb({"load", a}), TCL_OK) << result();
            EXPECT_EQ(apidb({"load", b}), TCL_OK) << result();
        }
        apidb({"guards"});
        std::vector<std::string> out = elements();
        apidb({"includes"});
        for (const std::string &e : elements())
            out.push_back(e);
        return out;
    };
    std::vector<std::string> together = answers(true);
    EXPECT_EQ(together, answers(false));
    // Four notes and two inclusions from a.qvs, one of each from b.qvs. SIGCLD is noted in both
    // files and stays twice. The count also rules out two equal but empty answers.
    EXPECT_EQ(together.size(), 8u);
}

TEST_F(GuardsTest, OldFilesHaveNoneAndAResetEmptiesThem)
{
    load("m.qvs", kSymbols);
    ASSERT_EQ(apidb({"init"}), TCL_OK);
    // The word after v is the definition's text, not a note.
    load("old.qvs", "ct m.c 1 1 ansi.stdio.printf\nde m.c 2 1 v int\n");
    apidb({"guards"});
    EXPECT_TRUE(elements().empty());
    apidb({"includes"});
    EXPECT_TRUE(elements().empty());
}

TEST_F(GuardsTest, AFiveFieldInclusionIsAnUnknownKeyAndNamesChooseTheNotes)
{
    // An hi line has four fields; the extra number makes five, and there hi is not a known key, so
    // the load fails instead of skipping the line.
    std::string p = write("bad.qvs", "hi m.c 1 1 <stdio.h>\n");
    EXPECT_EQ(apidb({"load", p}), TCL_ERROR);
    EXPECT_EQ(result(), "unknown symbol keyerror in file " + p + " on line 1");
    load("m.qvs", kSymbols);
    // A name without notes, such as nosuch, adds nothing and is no error.
    ASSERT_EQ(apidb({"guards", "fork", "stderr", "nosuch"}), TCL_OK);
    EXPECT_EQ(elements(), (std::vector<std::string>{"fork m.c 12 {if:HAVE_FORK cfg:HAVE_FORK=1}",
                                                    "stderr m.c 14 if:defined(__GLIBC__)"}));
    EXPECT_EQ(apidb({"includes", "x"}), TCL_ERROR);
    EXPECT_EQ(result(), "Wrong No. args: should be \"apidb includes [-distinct]\"");
}

TEST_F(GuardsTest, DistinctInclusionsAreEachHeaderAndConditionOnceInOrder)
{
    load("m.qvs", kSymbols);
    // With m.qvs this makes six inclusions. The conditional termios.h and the plain signal.h
    // repeat pairs already seen, while termios.h without a condition is a new pair, which leaves
    // four.
    load("n.qvs", "hi n.c 1 <termios.h>if:!defined(_WIN32)\nhi n.c 2 <termios.h>\nhi n.c 3 <signal.h>\n"
                  "hi n.c 4 <sys/ioctl.h>\n");
    ASSERT_EQ(apidb({"includes", "-distinct"}), TCL_OK);
    EXPECT_EQ(elements(), (std::vector<std::string>{"signal.h {}", "termios.h !defined(_WIN32)", "termios.h {}",
                                                    "sys/ioctl.h {}"}));
}
