// The shell's start-up as a user sees it: qvtclsh and qvreport run as children.
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "run_child.h"

namespace {

const std::string qvtclsh = std::string(QV_BIN) + "/qvtclsh";
const std::string qvreport = std::string(QV_BIN) + "/qvreport";

ChildResult runScript(const std::string &text, std::vector<std::string> args = {},
                      std::vector<std::string> env = {})
{
    TempScript s(text);
    std::vector<std::string> argv = {qvtclsh, s.path};
    argv.insert(argv.end(), args.begin(), args.end());
    return runChild(argv, env);
}

const char *showVars = "puts [list $argv0 $argc $tcl_interactive]\n"
                       "foreach w $argv { puts <$w> }\n";

TEST(Shell, NoArguments)
{
    TempScript s(showVars);
    ChildResult r = runChild({qvtclsh, s.path});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, s.path + " 0 0\n");
}

TEST(Shell, WordsArriveUnchanged)
{
    ChildResult r = runScript(showVars, {"a b", "{", "}x{", "back\\slash", "-f", "-c", "$v", "[x]", ""});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string want = "<a b>\n<{>\n<}x{>\n<back\\slash>\n<-f>\n<-c>\n<$v>\n<[x]>\n<>\n";
    EXPECT_NE(r.out.find(" 9 0\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(r.out.find('\n') + 1), want);
}

TEST(Shell, TclxEnvironmentAndLibraries)
{
    ChildResult r = runScript("puts \"$TCLXENV(noDump) $TCLXENV(quick)\"\n"
                              "puts [lindex $auto_path 0]\n"
                              "puts [package require Tclx]\n"
                              "puts [package require tcltest]\n",
                              {}, {"TCL_LIBRARY"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::regex_search(r.out, std::regex("^0 0\n/usr/local/quovis/lib/tclX\n8\\.4\n2\\.")))
        << r.out;
}

TEST(Shell, TclLibraryNamesTheTclxDirectory)
{
    ChildResult r = runScript("puts [lindex $auto_path 0]; puts [package require tcltest]", {},
                              {"TCL_LIBRARY=/opt/elsewhere/tclX"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::regex_search(r.out, std::regex("^/opt/elsewhere/tclX\n2\\."))) << r.out;
}

TEST(Shell, ExitStatuses)
{
    struct {
        const char *script;
        int status;
        const char *err;
    } cases[] = {
        {"set x 1", 0, ""},
        {"return", 0, ""},
        {"break", 0, ""},
        {"exit 7", 7, ""},
        {"proc f {} { error {no such report} }\nf", 255, "Error: no such report\n"},
    };
    for (const auto &c : cases) {
        ChildResult r = runScript(c.script);
        EXPECT_EQ(r.status, c.status) << c.script;
        EXPECT_EQ(r.err, c.err) << c.script; // one line, no trace
    }
}

TEST(Shell, BuildDateIgnoresArguments)
{
    ChildResult r = runScript("puts [qv_build_date]\nputs [qv_build_date a b c]");
    EXPECT_EQ(r.status, 0) << r.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(
        r.out, m, std::regex("([A-Z][a-z]{2} [ 123]\\d \\d{4} \\d\\d:\\d\\d:\\d\\d)\n\\1\n")))
        << r.out;
}

TEST(Shell, ProcessedFilesStartsEmpty)
{
    ChildResult r = runScript("puts <[qv_processed_files]><[qv_processed_files -all]>");
    EXPECT_EQ(r.out, "<><>\n");
}

TEST(Shell, TestShellNeedsAFile)
{
    ChildResult r = runChild({qvtclsh});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("usage: qvtclsh FILE"), std::string::npos);
}

TEST(Report, RunsItsEmbeddedScript)
{
    ChildResult r = runChild({qvreport});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("usage: qvreport"), std::string::npos) << r.err;
}

TEST(Report, ScriptTextIsNotInTheProgram)
{
    std::string image = slurp(qvreport);
    ASSERT_GT(image.size(), 10000u);
    EXPECT_EQ(image.find("usage: qvreport"), std::string::npos);
    EXPECT_EQ(image.find("proc qv_usage"), std::string::npos);
    // The identification texts are kept in the clear, by design.
    EXPECT_NE(image.find("@(#) qvreport"), std::string::npos);
}

} // namespace

namespace {

TEST(Shell, NeedsTheInstallationRoot)
{
    struct {
        const char *env;
        const char *out;
    } cases[] = {
        {"QUOVIS", "qvreport: Error: QUOVIS not set in environment\n"},
        {"QUOVIS=", "qvreport: Error: environment variable QUOVIS is empty\n"},
    };
    for (const auto &c : cases) {
        for (const std::string &prog : {qvtclsh, qvreport}) {
            TempScript s("puts reached");
            std::vector<std::string> argv = {prog};
            if (prog == qvtclsh)
                argv.push_back(s.path);
            ChildResult r = runChild(argv, {c.env});
            EXPECT_EQ(r.status, 127) << prog << " " << c.env;
            EXPECT_EQ(r.out, c.out) << prog << " " << c.env;
        }
    }
}

} // namespace
