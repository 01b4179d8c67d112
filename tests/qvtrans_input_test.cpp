#include "qvtrans_test_util.h"

#include <functional>

using namespace qvtrans;
using qvt_test::nums;

namespace {

class QvtransInput : public ::testing::Test {
protected:
    static void SetUpTestSuite() { qvt_test::load_catalogue(qvt_test::fixture("records.cat")); }
    void SetUp() override
    {
        // Other suites of this program may have loaded another database.
        if (qvt_test::T().database.model.ENTRIES.count == 0 || std::string(qvt_test::T().database.model.RIG) != "records")
            qvt_test::load_catalogue(qvt_test::fixture("records.cat"));
    }
    void TearDown() override
    {
        if (in != nullptr)
            std::fclose(in);
        qvt_test::T().in.file = nullptr;
    }

    // Makes text the raw stream.
    void stream(const std::string &text)
    {
        if (in != nullptr)
            std::fclose(in);
        in = qvt_test::stream_of(text);
        qvt_test::T().in.file = in;
        qvtrans::input_reset(qvt_test::T().in);
    }

    // Reads the one record of a stream.
    error one(const std::string &text)
    {
        stream(text);
        error e{};
        EXPECT_EQ(qvtrans::input_next_error(qvt_test::T().in, qvt_test::T().out, &e), 1) << text;
        return e;
    }

    // Reads every record of a stream.
    void all(const std::string &text)
    {
        stream(text);
        error e{};
        while (qvtrans::input_next_error(qvt_test::T().in, qvt_test::T().out, &e))
            ;
    }

    // A record without position for entry name, followed by its values.
    static std::string record(const std::string &name, const std::string &values = "")
    {
        return "@0 f.c@ 0 @ 0 0 " + nums(name) + " " + values + "\n";
    }

    FILE *in = nullptr;
};

} // namespace

TEST_F(QvtransInput, TextLinesAreCopiedWithoutLeadingWhitespace)
{
    qvt_test::capture c;
    stream("  hello  \n\n\n\t world\nlast");
    error e;
    EXPECT_EQ(qvtrans::input_next_error(qvt_test::T().in, qvt_test::T().out, &e), 0);
    EXPECT_EQ(c.taken(), "hello  \nworld\nlast\n");
}

TEST_F(QvtransInput, AnEmptyOrBlankStreamEndsAtOnce)
{
    for (const char *text : {"", " \n\t\n  "}) {
        qvt_test::capture c;
        stream(text);
        error e;
        EXPECT_EQ(qvtrans::input_next_error(qvt_test::T().in, qvt_test::T().out, &e), 0);
        EXPECT_EQ(c.taken(), "");
    }
}

TEST_F(QvtransInput, LongTextLinesPassInPiecesOf512)
{
    std::string a(1100, 'a');
    std::string b(512, 'b');
    qvt_test::capture c;
    // The piece after 512 b's begins with "@": it is a record.
    stream(a + "\n" + b + record("plain"));
    error e;
    ASSERT_EQ(qvtrans::input_next_error(qvt_test::T().in, qvt_test::T().out, &e), 1);
    EXPECT_EQ(e.msg.entry_number, qvt_test::num("plain"));
    EXPECT_EQ(c.taken(), std::string(512, 'a') + "\n" + std::string(512, 'a') + "\n" +
                             std::string(76, 'a') + "\n" + b + "\n");
}

TEST_F(QvtransInput, ARecordGivesItsLocationAndMessage)
{
    error e = one("@1 a.c@ 12 @ 0 5 " + nums("word") + " id@");
    EXPECT_EQ(e.severity, 1u);
    EXPECT_STREQ(e.loc.file_name, "a.c");
    EXPECT_EQ(e.loc.line, 12u);
    EXPECT_EQ(e.loc.display_file, nullptr);
    EXPECT_EQ(e.loc.line_offset, 0);
    EXPECT_EQ(e.loc.column, 5u);
    EXPECT_EQ(e.msg.entry_number, qvt_test::num("word"));
    ASSERT_NE(e.msg.params, nullptr);
    EXPECT_STREQ(e.msg.params[0].s, "id");
}

TEST_F(QvtransInput, StringsLoseLeadingWhitespaceOnlyAndMayBeAbsent)
{
    error e = one("@0 \n  a b \t@ 3\n@ -1 0 " + nums("word") + " line one\nline two @");
    EXPECT_STREQ(e.loc.file_name, "a b \t");
    EXPECT_EQ(e.loc.display_file, nullptr);
    EXPECT_STREQ(e.msg.params[0].s, "line one\nline two ");
    e = one("@0 @ 0 d.h@ 0 0 " + nums("word") + " @");
    EXPECT_EQ(e.loc.file_name, nullptr);
    EXPECT_STREQ(e.loc.display_file, "d.h");
    EXPECT_EQ(e.msg.params[0].s, nullptr);
}

TEST_F(QvtransInput, AStringMayBeOfAnyLength)
{
    std::string big(5000, 'x');
    error e = one(record("word", big + "@"));
    EXPECT_EQ(std::string(e.msg.params[0].s), big);
}

TEST_F(QvtransInput, SignedNumbersFollowCIntegerConstants)
{
    struct {
        const char *text;
        int value;
    } cases[] = {{"0x10", 16}, {"010", 8}, {"0", 0},        {"-3", -3},
                 {"+7", 7},    {"0X1f", 31}, {"-0x10", -16}, {"-2147483648", INT_MIN}};
    for (const auto &c : cases) {
        error e = one(std::string("@0 f.c@ 30 @ ") + c.text + " 0 " + nums("plain"));
        EXPECT_EQ(e.loc.line_offset, c.value) << c.text;
    }
}

TEST_F(QvtransInput, NumbersMustBeSeparatedFromWhatFollows)
{
    // "12" and "3" run together would be one number: 123 is the line, and the
    // string that starts with a digit is read after the whitespace.
    error e = one("@0 f.c@ 123 @ 0 0 " + nums("word") + " 9lives@");
    EXPECT_EQ(e.loc.line, 123u);
    EXPECT_STREQ(e.msg.params[0].s, "9lives");
}

TEST_F(QvtransInput, EntriesWithoutParametersCarryNone)
{
    error e = one(record("plain") + record("none"));
    EXPECT_EQ(e.msg.params, nullptr);
    ASSERT_EQ(qvtrans::input_next_error(qvt_test::T().in, qvt_test::T().out, &e), 1);
    EXPECT_EQ(e.msg.entry_number, 0u);
    EXPECT_EQ(qvtrans::input_next_error(qvt_test::T().in, qvt_test::T().out, &e), 0);
}

TEST_F(QvtransInput, TextAfterARecordIsATextLineOfItsOwn)
{
    qvt_test::capture c;
    stream("@0 f.c@ 0 @ 0 0 " + nums("word") + " w@ trailing text\n" + record("plain"));
    error e;
    ASSERT_EQ(qvtrans::input_next_error(qvt_test::T().in, qvt_test::T().out, &e), 1);
    ASSERT_EQ(qvtrans::input_next_error(qvt_test::T().in, qvt_test::T().out, &e), 1);
    EXPECT_EQ(e.msg.entry_number, qvt_test::num("plain"));
    EXPECT_EQ(c.taken(), "trailing text\n");
}

TEST_F(QvtransInput, EveryTypeCodeReadsItsEncoding)
{
    std::string w = nums("word");
    struct {
        const char *type;
        std::string values;
        std::function<void(const param_value &)> check;
    } cases[] = {
        {"upb", "7", [](const param_value &v) { EXPECT_EQ(v.u, 7u); }},
        {"unsigned_int", "4294967295", [](const param_value &v) { EXPECT_EQ(v.u, 4294967295u); }},
        {"integer", "-0x10", [](const param_value &v) { EXPECT_EQ(v.i, -16); }},
        {"hash", "h@", [](const param_value &v) { EXPECT_STREQ(v.s, "h"); }},
        {"identifier", "@", [](const param_value &v) { EXPECT_EQ(v.s, nullptr); }},
        {"c_ptr", "p@", [](const param_value &v) { EXPECT_STREQ(v.s, "p"); }},
        {"STRING", "s t@", [](const param_value &v) { EXPECT_STREQ(v.s, "s t"); }},
        {"token", "+@", [](const param_value &v) { EXPECT_STREQ(v.s, "+"); }},
        {"op", "<<@", [](const param_value &v) { EXPECT_STREQ(v.s, "<<"); }},
        {"pp_d", "define@", [](const param_value &v) { EXPECT_STREQ(v.s, "define"); }},
        {"file_p", "x.h@", [](const param_value &v) { EXPECT_STREQ(v.s, "x.h"); }},
        {"character", "c@", [](const param_value &v) { EXPECT_STREQ(v.s, "c"); }},
        {"sort", "int@", [](const param_value &v) { EXPECT_STREQ(v.s, "int"); }},
        {"file_p_set", "a b@", [](const param_value &v) { EXPECT_STREQ(v.s, "a b"); }},
        {"type", w + " x@ " + w + " y@ @",
         [](const param_value &v) {
             ASSERT_EQ(v.v.count, 2u);
             EXPECT_STREQ(v.v.items[1].params[0].s, "y");
         }},
        {"nat", "@", [](const param_value &v) { EXPECT_EQ(v.v.count, 0u); EXPECT_EQ(v.v.items, nullptr); }},
        {"f_pars", w + " a@ @", [](const param_value &v) { EXPECT_EQ(v.v.count, 1u); }},
        {"range", w + " a@@", [](const param_value &v) { EXPECT_EQ(v.v.count, 1u); }},
        {"s_type", w + " a@ " + w + " b@ " + w + " c@\n@", [](const param_value &v) { EXPECT_EQ(v.v.count, 3u); }},
        {"tk_pars", "@", [](const param_value &v) { EXPECT_EQ(v.v.count, 0u); }},
        {"ti_app", "tmpl@ " + w + " a@ @",
         [](const param_value &v) {
             EXPECT_STREQ(v.s, "tmpl");
             ASSERT_EQ(v.v.count, 1u);
             EXPECT_STREQ(v.v.items[0].params[0].s, "a");
         }},
        {"typequal", w + " q@", [](const param_value &v) { EXPECT_STREQ(v.m->params[0].s, "q"); }},
        {"exp", w + " e@", [](const param_value &v) { EXPECT_STREQ(v.m->params[0].s, "e"); }},
        {"MESSAGE", "0", [](const param_value &v) { EXPECT_EQ(v.m->entry_number, 0u); }},
        {"stat_nm", w + " s@", [](const param_value &v) { ASSERT_NE(v.m, nullptr); }},
        {"storage", w + " s@", [](const param_value &v) { ASSERT_NE(v.m, nullptr); }},
        {"sue_type", w + " s@", [](const param_value &v) { ASSERT_NE(v.m, nullptr); }},
        {"IMESSAGE", "1 " + w + " i@",
         [](const param_value &v) {
             EXPECT_EQ(v.u, 1u);
             EXPECT_STREQ(v.m->params[0].s, "i");
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        error e = one(record(std::string("t_") + c.type, c.values) + record("plain"));
        EXPECT_EQ(e.msg.params[0].code, type_to_unsigned(c.type));
        c.check(e.msg.params[0]);
        // The value was read exactly: the next record follows.
        error next;
        ASSERT_EQ(qvtrans::input_next_error(qvt_test::T().in, qvt_test::T().out, &next), 1);
        EXPECT_EQ(next.msg.entry_number, qvt_test::num("plain"));
    }
}

TEST_F(QvtransInput, MessageVectorsHoldAnyNumberOfMessages)
{
    std::string values;
    for (int i = 0; i < 60; i++)
        values += nums("word") + " w" + std::to_string(i) + "@ ";
    error e = one(record("t_nat", values + "@"));
    ASSERT_EQ(e.msg.params[0].v.count, 60u);
    EXPECT_STREQ(e.msg.params[0].v.items[59].params[0].s, "w59");
}

TEST_F(QvtransInput, NestingIsBoundedWithAClearStop)
{
    auto nested = [&](unsigned depth) {
        std::string s;
        for (unsigned i = 1; i < depth; i++)
            s += nums("t_exp") + " ";
        return "@0 f.c@ 0 @ 0 0 " + s + nums("word") + " deep@";
    };
    error e = one(nested(MAX_NESTING));
    const message *m = &e.msg;
    for (unsigned i = 1; i < MAX_NESTING; i++)
        m = m->params[0].m;
    EXPECT_STREQ(m->params[0].s, "deep");
    EXPECT_FAULT(one(nested(MAX_NESTING + 1)),
                 "Raw error stream, record 1: messages nested deeper than " +
                     std::to_string(MAX_NESTING) + " levels");
}

TEST_F(QvtransInput, CodesOutsideTheTableReadNothing)
{
    stream("5");
    param_value v = qvtrans::RIG_in_param(qvt_test::T().in, 0);
    EXPECT_EQ(v.code, 0u);
    v = qvtrans::RIG_in_param(qvt_test::T().in, 28);
    EXPECT_EQ(qvtrans::in_unsigned(qvt_test::T().in), 5u);
}

TEST_F(QvtransInput, MalformedStreamsStopWithAMessageNamingWhatWasExpected)
{
    std::string w = nums("word");
    struct {
        std::string text, message;
    } cases[] = {
        {"@1 a.c@", "Raw error stream ends inside record 1 where an unsigned number was expected"},
        {"@x", "Raw error stream, record 1: an unsigned number was expected, found 'x'"},
        {"@0 a.c@ 1 @ zero", "Raw error stream, record 1: a number was expected, found 'z'"},
        {"@0 a.c@ 1 @ 08 0 0", "Raw error stream, record 1: an octal digit was expected, found '8'"},
        {"@0 a.c@ 1 @ 0x 0 0", "Raw error stream, record 1: a hexadecimal digit was expected, found ' '"},
        {"@0 a.c@ 4294967296", "Raw error stream, record 1: an unsigned number in range was expected, found '6'"},
        {"@0 a.c@ 1 @ 0x80000000 0", "Raw error stream, record 1: a number in range was expected, found '0'"},
        {record("plain") + "@0 a.c", "Raw error stream ends inside record 2 where the \"@\" that ends a string was expected"},
        {record("word", "unterminated"), "Raw error stream ends inside record 1 where the \"@\" that ends a string was expected"},
        {record("t_nat", w + " a@ "), "Raw error stream ends inside record 1 where a message or the \"@\" that ends a message vector was expected"},
        {"@0 a.c@ 0 @ 0 0 999", "ENTRY index too large"},
    };
    for (const auto &c : cases)
        EXPECT_FAULT(all(c.text), c.message) << c.text;
}

TEST(QvtransInputDatabase, ParametersAreReadInNumberOrderWhateverTheListOrder)
{
    // One entry, two parameters listed as number 1 (integer) before number 0
    // (identifier); then an entry without signature, one whose count exceeds
    // its list, and one with a type the table does not know.
    qvt_test::load_db("2 db 0 0 0 0 0 0 0 4 "
                      "1 e 0 0 0 0 6 0 0 0 0 0 0  1 2  1 7 integer 1 n 1  1 10 identifier 1 w 0  0  0 "
                      "5 nosig 0 0 0 0 6 0 0 0 0 0 0  0  0 "
                      "5 short 0 0 0 0 6 0 0 0 0 0 0  1 3  1 3 upb 1 a 0  1 3 upb 1 b 2  0  0 "
                      "5 wrong 0 0 0 0 6 0 0 0 0 0 0  1 1  1 10 Identifier 1 w 0  0  0 ");
    FILE *in = qvt_test::stream_of("@0 f.c@ 0 @ 0 0 0 name@ -5");
    qvt_test::T().in.file = in;
    qvtrans::input_reset(qvt_test::T().in);
    error e;
    ASSERT_EQ(qvtrans::input_next_error(qvt_test::T().in, qvt_test::T().out, &e), 1);
    EXPECT_STREQ(e.msg.params[0].s, "name");
    EXPECT_EQ(e.msg.params[1].i, -5);
    std::fclose(in);
    EXPECT_EQ(RIG_param_type(find_signature(qvtrans::find_ENTRY(qvt_test::T().database.model, 0))->params, 1), type_to_unsigned("integer"));
    struct {
        const char *text, *message;
    } cases[] = {
        {"@0 f.c@ 0 @ 0 0 1", "error in database: entry nosig has no signature"},
        {"@0 f.c@ 0 @ 0 0 2 1 2 3", "find_param_type"},
        {"@0 f.c@ 0 @ 0 0 3 w@", "type not recognised"},
    };
    for (const auto &c : cases) {
        EXPECT_FAULT(
            {
                qvt_test::T().in.file = qvt_test::stream_of(c.text);
                qvtrans::input_reset(qvt_test::T().in);
                qvtrans::input_next_error(qvt_test::T().in, qvt_test::T().out, &e);
            },
            c.message);
    }
}

TEST_F(QvtransInput, AReadErrorStopsAfterWhatWasReadBeforeIt)
{
    // The error comes at once, after a short read, and after whole blocks.
    std::string lines;
    while (lines.size() < 2 * IN_BLOCK)
        lines += "line " + std::to_string(lines.size()) + "\n";
    for (const std::string &before : {std::string(), std::string("line\n"), lines}) {
        // The fault is the caller's to take, after what was read went out.
        FILE *out = std::tmpfile();
        ASSERT_NE(out, nullptr);
        FILE *in = qvt_test::failing_stream(before, EIO);
        std::string message = "(none)";
        try {
            translate_file(qvt_test::T(), in, "a.raw", out);
        } catch (const Fault &f) {
            message = f.message;
        }
        std::fclose(in);
        std::rewind(out);
        std::string written;
        for (int c; (c = std::fgetc(out)) != EOF;)
            written.push_back(static_cast<char>(c));
        std::fclose(out);
        qvt_test::T().out.to = stderr;
        EXPECT_EQ(message, "Cannot read input file a.raw: Input/output error") << before.size();
        EXPECT_EQ(written, before) << before.size();
    }
}
