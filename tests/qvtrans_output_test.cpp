#include "qvtrans_test_util.h"

#include <algorithm>

using namespace qvtrans;
using qvt_test::fields;
using qvt_test::nums;

namespace {

const std::string SEP = "\001";

class QvtransOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qvt_test::T().database.model.ENTRIES.count == 0 || std::string(qvt_test::T().database.model.RIG) != "records")
            qvt_test::load_catalogue(qvt_test::fixture("records.cat"));
        qvt_test::reset_source_state();
        src = qvt_test::fixture("source.c");
    }
    void TearDown() override { qvt_test::reset_source_state(); }

    // A record of entry name at line and column of file, with its values.
    static std::string at(const std::string &file, unsigned line, unsigned column,
                          const std::string &name, const std::string &values = "",
                          unsigned severity = 0)
    {
        return "@" + std::to_string(severity) + " " + file + "@ " + std::to_string(line) + " @ 0 " +
               std::to_string(column) + " " + nums(name) + " " + values + "\n";
    }

    // The source field (position 4) of each record written for stream.
    static std::vector<std::string> sources(const std::string &stream)
    {
        std::vector<std::string> out;
        std::string written = qvt_test::translate(stream).out;
        std::size_t start = 0, nl;
        while ((nl = written.find('\n', start)) != std::string::npos) {
            out.push_back(fields(written.substr(start, nl - start)).at(4));
            start = nl + 1;
        }
        return out;
    }

    // The message text (the last field) written for one record without position.
    static std::string message_of(const std::string &name, const std::string &values)
    {
        std::string out = qvt_test::translate(at("f.c", 0, 0, name, values)).out;
        // Reference and category come first: drop the fields up to them.
        std::vector<std::string> f = fields(out);
        std::string text;
        for (std::size_t i = 7; i < f.size(); i++)
            text += (i > 7 ? SEP : "") + f[i];
        return text;
    }

    std::string src;
};

} // namespace

TEST_F(QvtransOutput, ARecordHasItsFieldsInOrder)
{
    qvt_test::translation t = qvt_test::translate(at(src, 2, 3, "word", "w@", 1));
    EXPECT_EQ(t.out, "@" + src + SEP + "Error" + SEP + "word" + SEP + "2" + SEP + "sec!!!!ond line" +
                         SEP + SEP + SEP + "w\n");
    EXPECT_EQ(t.results, "0"); // an error record
    t = qvt_test::translate(at(src, 2, 3, "word", "w@", 0) + at(src, 2, 3, "word", "w@", 7));
    EXPECT_EQ(fields(t.out.substr(0, t.out.find('\n')))[1], "Warning");
    EXPECT_EQ(t.results, "10"); // any severity but 0 is an error
}

TEST_F(QvtransOutput, AnErrorWithoutPositionHasEmptyLineAndSourceAndOpensNothing)
{
    std::string out = qvt_test::translate(at("nowhere.c", 0, 4, "plain")).out;
    EXPECT_EQ(out, "@nowhere.c" + SEP + "Warning" + SEP + "plain" + SEP + SEP + SEP + SEP + SEP +
                       "plain text\n");
    EXPECT_TRUE(qvt_test::T().writer.current_file_name.empty());
}

TEST_F(QvtransOutput, TheLineOffsetChangesTheWrittenNumberNotTheShownLine)
{
    std::string out =
        qvt_test::translate("@0 " + src + "@ 3 @ 2 1 " + nums("plain") + "\n").out;
    std::vector<std::string> f = fields(out);
    EXPECT_EQ(f[3], "1");
    EXPECT_EQ(f[4], "\t!!!!third");
}

TEST_F(QvtransOutput, ADisplayFileIsNamedWhileTheSourceComesFromTheFile)
{
    std::string out =
        qvt_test::translate("@0 " + src + "@ 1 shown.h@ 0 0 " + nums("plain") + "\n").out;
    std::vector<std::string> f = fields(out);
    EXPECT_EQ(f[0], "shown.h");
    EXPECT_EQ(f[4], "!!!!first line");
}

TEST_F(QvtransOutput, SeparatorAndNulBytesOfTheSourceAreShownAsQuestionMarks)
{
    qvt_test::temp_dir dir;
    std::string file = dir / "odd.c";
    qvt_test::write_all(file, std::string("a\001b\0c\001\001d\n", 9));
    std::string out = qvt_test::translate(at(file, 1, 2, "word", "w@")).out;
    std::vector<std::string> f = fields(out.substr(0, out.find('\n')));
    ASSERT_EQ(f.size(), 8u);
    EXPECT_EQ(f[4], "a?!!!!b?c??d");
    EXPECT_EQ(f[7], "w");
}

TEST_F(QvtransOutput, TheMarkerGoesAtTheColumn)
{
    EXPECT_EQ(sources(at(src, 1, 0, "plain") + at(src, 1, 10, "plain") + at(src, 1, 5, "plain") +
                      at(src, 1, 14, "plain") + at(src, 5, 4, "plain")),
              (std::vector<std::string>{"!!!!first line", "first line!!!!", "first!!!! line",
                                        "first line    !!!!", "last!!!! line without newline"}));
    // A wild column pads no further than the line buffer.
    EXPECT_EQ(sources(at(src, 1, 4000000000u, "plain")),
              (std::vector<std::string>{"first line" + std::string(BUFF_SIZE - 10, ' ') + "!!!!"}));
}

TEST_F(QvtransOutput, LinesThatDoNotExistShowTheEndTexts)
{
    EXPECT_EQ(sources(at(src, 99, 2, "plain") + at(src, 100, 0, "plain") +
                      at("/nonexistent/x.c", 3, 2, "plain") + at(src, 4, 3, "plain")),
              (std::vector<std::string>{"<e!!!!nd of file>", "!!!!<end of file>",
                                        "<source not available>", "<source not available>"}));
    // An absent file name with a line: nothing to show.
    EXPECT_EQ(sources("@0 @ 3 d.c@ 0 0 " + nums("plain") + "\n"),
              (std::vector<std::string>{"<source not available>"}));
}

TEST_F(QvtransOutput, TheSameLineIsReusedAndAnEarlierLineReopensTheFile)
{
    qvt_test::temp_dir dir;
    std::string f = dir / "f.c";
    qvt_test::write_all(f, "one\ntwo\nthree\n");
    qvt_test::capture c;
    FILE *in = qvt_test::stream_of(at(f, 2, 0, "plain") + at(f, 2, 1, "plain") +
                                   at(f, 3, 0, "plain") + at(f, 1, 0, "plain"));
    qvt_test::T().in.file = in;
    qvtrans::input_reset(qvt_test::T().in);
    error e;
    std::vector<std::string> shown;
    auto next = [&] {
        ASSERT_EQ(qvtrans::input_next_error(qvt_test::T().in, qvt_test::T().out, &e), 1);
        qvtrans::LKF_tot(qvt_test::T().writer, &e);
        std::string out = c.taken();
        shown.push_back(fields(out.substr(out.rfind('@'))).at(4));
    };
    next();
    qvt_test::write_all(f, "ONE\nTWO\nTHREE\n"); // what is read from now on
    next(); // the buffer, not the file
    next(); // read on in the file already open
    next(); // an earlier line: reopened
    std::fclose(in);
    EXPECT_EQ(shown, (std::vector<std::string>{"!!!!two", "t!!!!wo", "!!!!three", "!!!!ONE"}));
}

TEST_F(QvtransOutput, RecordsSwitchBetweenFiles)
{
    qvt_test::temp_dir dir;
    qvt_test::write_all(dir / "a.c", "a1\na2\n");
    qvt_test::write_all(dir / "b.c", "b1\nb2\n");
    EXPECT_EQ(sources(at(dir / "a.c", 2, 0, "plain") + at(dir / "b.c", 1, 0, "plain") +
                      at(dir / "a.c", 2, 2, "plain")),
              (std::vector<std::string>{"!!!!a2", "!!!!b1", "a2!!!!"}));
}

TEST_F(QvtransOutput, ALongSourceLineKeepsItsFirst512AndTheNextLineIsRight)
{
    qvt_test::temp_dir dir;
    qvt_test::write_all(dir / "long.c", std::string(600, 'x') + "\nnext\n");
    EXPECT_EQ(sources(at(dir / "long.c", 1, 512, "plain") + at(dir / "long.c", 2, 0, "plain")),
              (std::vector<std::string>{std::string(512, 'x') + "!!!!", "!!!!next"}));
}

TEST_F(QvtransOutput, ReferenceAndCategoryFollowTheProperties)
{
    struct {
        const char *entry, *reference, *category, *text;
    } cases[] = {
        {"ref", "ISO[6.5.2]{ANSI[3.5.2]}", "Portability", "ref w"},
        {"both", "ISO[3]{ANSI[1.6]}", "Tokenisation", "both w"}, // ANSI over XPG4, TOKEN over SYNTAX
        {"xpg", "XPG4[open w]", "Implementation", "xpg w"},
        {"syn", "", "Syntax", "syn w"},
        {"word", "", "", "w"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> f = fields(qvt_test::translate(at("f.c", 0, 0, c.entry, "w@")).out);
        ASSERT_EQ(f.size(), 8u) << c.entry;
        EXPECT_EQ(f[5], c.reference) << c.entry;
        EXPECT_EQ(f[6], c.category) << c.entry;
        EXPECT_EQ(f[7], c.text) << c.entry;
    }
}

TEST_F(QvtransOutput, AnsiSectionsMapToIsoClauses)
{
    struct {
        const char *section, *written;
    } cases[] = {
        {"3.5.2", "ISO[6.5.2]{ANSI[3.5.2]}"},   {"2.2.1", "ISO[5.2.1]{ANSI[2.2.1]}"},
        {"4.9.6.1", "ISO[7.9.6.1]{ANSI[4.9.6.1]}"}, {"1.6", "ISO[3]{ANSI[1.6]}"},
        {"1.7.2", "ISO[4.2]{ANSI[1.7.2]}"},     {"1.1", "ISO[]{ANSI[1.1]}"},
        {"1.2", "ISO[1]{ANSI[1.2]}"},           {"1.5.3", "ISO[2.3]{ANSI[1.5.3]}"},
        {"1.8", "ISO[4]{ANSI[1.8]}"},           {"1", "ISO[]{ANSI[1]}"},
        {"", "ISO[]{ANSI[]}"},
    };
    for (const auto &c : cases) {
        qvt_test::capture cap;
        qvtrans::LKF_ANSI(qvt_test::T().writer, c.section);
        EXPECT_EQ(cap.taken(), c.written) << c.section;
    }
}

TEST_F(QvtransOutput, NestedMessagesShowTheirPropertiesOnlyWhenTheyHaveThem)
{
    std::string w = " w@";
    EXPECT_EQ(message_of("t_exp", nums("word") + w), "<w>");
    EXPECT_EQ(message_of("t_exp", nums("syn") + w), "<Syntax" + SEP + "syn w>");
    EXPECT_EQ(message_of("t_exp", nums("ref") + w),
              "<ISO[6.5.2]{ANSI[3.5.2]}" + SEP + "Portability" + SEP + "ref w>");
    EXPECT_EQ(message_of("t_exp", nums("xpg") + w),
              "<XPG4[open w]" + SEP + "Implementation" + SEP + "xpg w>");
    // A nested entry first shown at depth 0 and then nested, and back.
    std::string out = qvt_test::translate(at("f.c", 0, 0, "syn", "a@") +
                                          at("f.c", 0, 0, "t_exp", nums("syn") + " b@") +
                                          at("f.c", 0, 0, "syn", "c@"))
                          .out;
    EXPECT_EQ(out, "@f.c" + SEP + "Warning" + SEP + "syn" + SEP + SEP + SEP + SEP + "Syntax" + SEP +
                       "syn a\n" + "@f.c" + SEP + "Warning" + SEP + "t_exp" + SEP + SEP + SEP + SEP +
                       SEP + "<Syntax" + SEP + "syn b>\n" + "@f.c" + SEP + "Warning" + SEP +
                       "syn" + SEP + SEP + SEP + SEP + "Syntax" + SEP + "syn c\n");
}

TEST_F(QvtransOutput, MessageParametersSeparateUnlessEmptyOrFlagged)
{
    std::string w = nums("word") + " w@";
    EXPECT_EQ(message_of("t_MESSAGE", "0"), "<>"); // entry 0: nothing, not even a separator
    EXPECT_EQ(message_of("t_MESSAGE", w), "<" + SEP + "w>");
    EXPECT_EQ(message_of("t_IMESSAGE", "0 " + w), "<" + SEP + "w>");
    EXPECT_EQ(message_of("t_IMESSAGE", "1 " + w), "<w>");
    EXPECT_EQ(message_of("t_IMESSAGE", "0 0"), "<>");
    EXPECT_EQ(message_of("wrap", "0 0 " + w), "wrap[|" + SEP + "w]");
}

TEST_F(QvtransOutput, EveryTypeCodeWritesItsValue)
{
    std::string a = nums("word") + " a@ ", b = nums("word") + " b@ ";
    struct {
        const char *type;
        std::string values, written;
    } cases[] = {
        {"upb", "7", "7"},
        {"unsigned_int", "4294967295", "4294967295"},
        {"integer", "-0x10", "-16"},
        {"integer", "-2147483648", "-2147483648"},
        {"hash", "h@", "h"},
        {"identifier", "@", ""},
        {"c_ptr", "p@", "p"},
        {"STRING", "s t@", "s t"},
        {"token", "+@", "+"},
        {"op", "<<@", "<<"},
        {"pp_d", "define@", "define"},
        {"file_p", "x.h@", "x.h"},
        {"character", "c@", "c"},
        {"sort", "int@", "int"},
        {"file_p_set", "@", ""},
        {"type", a + b + "@", "'ab'"},
        {"range", "@", "''"},
        {"nat", a + b + "@", "ab"},
        {"f_pars", a + "@", "a"},
        {"tk_pars", "@", ""},
        {"s_type", a + b + "@", "{ab}"},
        {"ti_app", "tmpl@ " + a + b + "@", "tmplab"},
        {"ti_app", "@ " + a + "@", "a"},
        {"typequal", a, "a"},
        {"exp", a, "a"},
        {"stat_nm", a, "a"},
        {"storage", a, "a"},
        {"sue_type", a, "a"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(message_of(std::string("t_") + c.type, c.values), "<" + c.written + ">") << c.type;
    EXPECT_EQ(message_of("two", "x@ 3"), "x and 3, x again");
}

TEST_F(QvtransOutput, RecordsAnywhereAcrossTheInputBlocksAreWrittenTheSame)
{
    // Strings, numbers of both kinds, nested messages and a vector, with the
    // block boundary at every byte of them in turn.
    std::string records =
        "@1 " + src + "@ 3 shown.c@ -0x2 4 " + nums("two") +
        " a_rather_long_identifier_name_here@ 4294967295\n"
        "@0 " + src + "@ 2 @ 010 1 " + nums("wrap") + " " + nums("word") + " inner@ 0 " +
        nums("syn") + " s@\n"
        "@0 " + src + "@ 2 @ 0 9 " + nums("t_s_type") + " " + nums("word") + " v1@ " +
        nums("ref") + " v2@ @\n";
    const std::string written = qvt_test::translate(records).out;
    ASSERT_EQ(std::count(written.begin(), written.end(), '\n'), 3);
    for (std::size_t shift = 0; shift <= records.size(); shift++) {
        std::string text(IN_BLOCK - shift - 1, 'x');
        std::string text_out = qvt_test::translate(text + "\n").out;
        EXPECT_EQ(qvt_test::translate(text + "\n" + records).out, text_out + written)
            << "records begin " << shift << " bytes before the block's end";
    }
}

TEST_F(QvtransOutput, StringsOfAnyLengthAreWrittenWhole)
{
    for (std::size_t n : {15u, 16u, 17u, 33u, 65u, 200000u}) {
        std::string big(n, 'y');
        big[0] = 'a';
        big[n - 1] = 'z';
        qvt_test::translation t = qvt_test::translate(at(big, 0, 0, "word", big + "@"));
        EXPECT_EQ(t.out, "@" + big + SEP + "Warning" + SEP + "word" + SEP + SEP + SEP + SEP +
                             SEP + big + "\n")
            << n;
    }
}

TEST_F(QvtransOutput, AStringHoldingANulByteIsWrittenUpToIt)
{
    std::string nul(1, '\0');
    std::string out =
        qvt_test::translate("@0 d" + nul + "x.c@ 0 @ 0 0 " + nums("word") + " a" + nul + "b@\n" +
                            "@0 f.c@ 0 @ 0 0 " + nums("word") + " next@\n")
            .out;
    EXPECT_EQ(out, "@d" + SEP + "Warning" + SEP + "word" + SEP + SEP + SEP + SEP + SEP + "a\n" +
                       "@f.c" + SEP + "Warning" + SEP + "word" + SEP + SEP + SEP + SEP + SEP +
                       "next\n");
}

TEST_F(QvtransOutput, AStopLeavesTheRecordSoFarBeforeTheBanner)
{
    // Entry 0 lacks its message key, entry 1 holds an absent field, entry 2
    // shows a parameter it does not have, entry 3 shows a string as a number,
    // entry 4 refers to a parameter whose param is absent.
    qvt_test::load_db(
        "2 db 0 0 0 0 0 0 0 5 "
        "5 nokey 0 0 0 0 6 0 0 0 0 0 0  1 0 0  0 "
        "6 absent 0 0 0 0 6 0 0 0 0 0 0  1 0 0  1 1 k 7  1 1 1 2 ab  1 2  0  0 "
        "6 beyond 0 0 0 0 6 0 0 0 0 0 0  1 0 0  1 1 k 7  1 1 0 1 3 upb 1 n 0  0  0 "
        "5 mixed 0 0 0 0 6 0 0 0 0 0 0  1 1 1 4 hash 1 h 0 0  1 1 k 7  1 1 0 1 3 upb 1 n 0  0  0 "
        "7 noparam 0 0 0 0 6 0 0 0 0 0 0  1 0 0  1 1 k 7  1 1 0 0  0  0 ");
    struct {
        std::string stream, written, message;
    } cases[] = {
        {"@0 f.c@ 0 @ 0 0 0", "@f.c" + SEP + "Warning" + SEP + "nokey" + SEP + SEP + SEP + SEP + SEP,
         "key 7 not found"},
        {"@0 f.c@ 0 @ 0 0 1", "@f.c" + SEP + "Warning" + SEP + "absent" + SEP + SEP + SEP + SEP + SEP + "ab",
         "error in database: case default"},
        {"@0 f.c@ 0 @ 0 0 2", "@f.c" + SEP + "Warning" + SEP + "beyond" + SEP + SEP + SEP + SEP + SEP,
         "error in database: entry beyond shows parameter 0 but has 0"},
        {"@0 f.c@ 0 @ 0 0 3 h@", "@f.c" + SEP + "Warning" + SEP + "mixed" + SEP + SEP + SEP + SEP + SEP,
         "error in database: entry mixed reads parameter 0 as hash and shows it as upb"},
        {"@0 f.c@ 0 @ 0 0 4", "@f.c" + SEP + "Warning" + SEP + "noparam" + SEP + SEP + SEP + SEP + SEP,
         "error in database: entry noparam refers to an absent parameter"},
    };
    for (const auto &c : cases) {
        EXPECT_EXIT(
            QVT_AS_PROGRAM({
                qvt_test::T().out.to = stderr;
                qvt_test::T().in.file = qvt_test::stream_of(c.stream);
                qvtrans::input_reset(qvt_test::T().in);
                error e;
                qvtrans::input_next_error(qvt_test::T().in, qvt_test::T().out, &e);
                qvtrans::LKF_tot(qvt_test::T().writer, &e);
            }),
            ::testing::ExitedWithCode(1), ::testing::Eq(c.written + qvt_test::banner(c.message)))
            << c.stream;
    }
    qvt_test::forget_db(); // the next test loads the fixture again
}

TEST_F(QvtransOutput, ASourceThatCannotBeReadIsNotAvailable)
{
    // A directory opens, and its first read fails.
    std::string dir = qvt_test::fixture("");
    EXPECT_EQ(sources(at(dir, 1, 0, "plain") + at(dir, 2, 0, "plain")),
              (std::vector<std::string>{"<source not available>", "<source not available>"}));
}

TEST(QvtransOutbuf, AFailedWriteStopsWithTheBanner)
{
    // A buffered stream fails only when it passes the bytes on: that counts too.
    EXPECT_FAULT(
        {
            qvt_test::T().out.to = std::fopen("/dev/full", "w");
            qvtrans::out_str(qvt_test::T().out, "record\n");
            qvtrans::out_flush(qvt_test::T().out);
        },
        "Cannot write output: No space left on device");
}
