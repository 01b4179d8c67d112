// The qvtrans program as a whole: arguments, files, output and exit status.
#include "qvtrans_test_util.h"

#include <map>

using qvt_test::banner;
using qvt_test::run_program;

namespace {

class QvtransMain : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = dir / "records.db";
        std::string cmd = std::string(QV_BIN) + "/qvdbgen '" + qvt_test::fixture("records.cat") +
                          "' '" + db + "' -H '" + (dir / "records.h") + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        // Entry numbers from the header qvdbgen wrote beside the database.
        std::istringstream h(qvt_test::read_all(dir / "records.h"));
        std::string line;
        while (std::getline(h, line)) {
            std::istringstream l(line);
            std::string define, name;
            unsigned n;
            if (l >> define >> name >> n && define == "#define")
                number[name.substr(4)] = std::to_string(n);
        }
    }

    // Writes a stream file and runs qvtrans on it.
    qvt_test::run_result translate(const std::string &stream)
    {
        qvt_test::write_all(dir / "in", stream);
        return run_program("qvtrans", {dir / "in", db});
    }

    std::string rec(unsigned severity, const std::string &entry, const std::string &values = "")
    {
        return "@" + std::to_string(severity) + " f.c@ 0 @ 0 0 " + number[entry] + " " + values +
               "\n";
    }

    qvt_test::temp_dir dir;
    std::string db;
    std::map<std::string, std::string> number;
};

} // namespace

TEST_F(QvtransMain, WithoutExactlyTwoArgumentsOnlyTheBannerIsWritten)
{
    std::vector<std::vector<std::string>> argument_lists = {
        {}, {dir / "in"}, {dir / "in", db, "third"}};
    qvt_test::write_all(dir / "in", "text\n");
    for (const auto &args : argument_lists) {
        qvt_test::run_result r = run_program("qvtrans", args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, banner("2 Parameters expected: Input file & Database file"));
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(QvtransMain, AMissingInputIsReportedEvenWhenTheDatabaseIsMissingToo)
{
    qvt_test::run_result r = run_program("qvtrans", {dir / "absent.in", dir / "absent.db"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, banner("Cannot open input file " + (dir / "absent.in")));
}

TEST_F(QvtransMain, AnUnreadableDatabaseStopsBeforeAnyInputIsWritten)
{
    qvt_test::write_all(dir / "in", "text line\n" + rec(1, "plain"));
    qvt_test::run_result r = run_program("qvtrans", {dir / "in", dir / "absent.db"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, banner("Cannot open database file " + (dir / "absent.db")));
    EXPECT_EQ(r.out, "");
}

TEST_F(QvtransMain, AStreamWithoutRecordsIsCopiedAndSucceeds)
{
    qvt_test::run_result r = translate("  first\n\n\tsecond\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "first\nsecond\n");
    EXPECT_EQ(r.out, "");
}

TEST_F(QvtransMain, TheStatusTellsWhetherAnyRecordWasAnError)
{
    std::string warnings = rec(0, "plain") + "tool line\n" + rec(0, "word", "w@");
    qvt_test::run_result r = translate(warnings);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "@f.c\001Warning\001plain\001\001\001\001\001plain text\n"
                     "tool line\n"
                     "@f.c\001Warning\001word\001\001\001\001\001w\n");
    r = translate(warnings + rec(3, "plain") + warnings);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("@f.c\001Error\001plain\001"), std::string::npos);
    EXPECT_EQ(r.out, "");
}

TEST_F(QvtransMain, AFatalErrorMidStreamKeepsWhatWasWrittenBeforeTheBanner)
{
    qvt_test::run_result r = translate(rec(0, "plain") + "@0 f.c@ 0 @ 0 0 9999\n" + rec(1, "plain"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "@f.c\001Warning\001plain\001\001\001\001\001plain text\n" +
                         banner("ENTRY index too large"));
}

TEST_F(QvtransMain, ATruncatedDatabaseStopsWithItsMessage)
{
    std::string whole = qvt_test::read_all(db);
    qvt_test::write_all(db, whole.substr(0, whole.size() / 2));
    qvt_test::run_result r = translate(rec(0, "plain"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("ERROR:     Database file"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("@f.c"), std::string::npos);
}

TEST_F(QvtransMain, OutputThatCannotBeWrittenEndsWithStatus1)
{
    // A short stream is written once at the end, a long one also on the way.
    std::string longer;
    for (int i = 0; i < 20000; i++)
        longer += "line of text " + std::to_string(i) + "\n";
    for (const std::string &stream : {std::string("text\n"), longer})
        for (const char *err_to : {"/dev/full", ""}) {
            qvt_test::write_all(dir / "in", stream);
            qvt_test::run_result r = run_program("qvtrans", {dir / "in", db}, err_to);
            EXPECT_EQ(r.status, 1) << (*err_to ? err_to : "closed") << ", " << stream.size();
        }
}

TEST_F(QvtransMain, ADirectoryInPlaceOfAFileStopsWithTheBanner)
{
    qvt_test::write_all(dir / "in", "text\n" + rec(0, "plain"));
    qvt_test::run_result r = run_program("qvtrans", {dir.path, db});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, banner("Cannot read input file " + dir.path + ": Is a directory"));
    r = run_program("qvtrans", {dir / "in", dir.path});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, banner("Cannot read database file " + dir.path + ": Is a directory"));
}
