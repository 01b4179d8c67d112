// The option parser over qvcc's own tables, and the markers its tables do not
// use (';', '-', colon mode) over small option strings of their own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvcc/options.h"

namespace {

struct Parse {
    std::string trace;    // one token per code, then "end@<first operand>"
    std::string warnings; // what went to standard output
};

std::string token(int c, const GetoptState &s)
{
    switch (c) {
    case '*':
        return std::string("*") + s.qvcc_optstr;
    case '+':
        return std::string("+") + s.qvcc_optstr + "=" + (s.qvcc_optarg ? s.qvcc_optarg : "(null)");
    default:
        break;
    }
    std::string t(1, (char)c);
    if (s.qvcc_optarg != nullptr && c != '?' && c != ':')
        t += "=" + std::string(s.qvcc_optarg);
    return t;
}

Parse parse(const std::vector<std::string> &words, int opterr = 1, const char *opts = optchr)
{
    std::vector<const char *> argv{"qvcc"};
    for (const auto &w : words)
        argv.push_back(w.c_str());
    argv.push_back(nullptr);
    int argc = (int)argv.size() - 1;

    GetoptState s;
    s.qvcc_opterr = opterr;
    Parse p;
    testing::internal::CaptureStdout();
    int c;
    for (int guard = 0; (c = qvcc_getopt(argc, argv.data(), opts, optstr, &s)) != -1 && guard < 50; ++guard) {
        p.trace += token(c, s) + " ";
        s.qvcc_optarg = nullptr;
    }
    p.warnings = testing::internal::GetCapturedStdout();
    p.trace += "end@" + std::to_string(s.qvcc_optind);
    return p;
}

std::string warn(const std::string &text)
{
    return "qvreport: Warning: " + text + "\n";
}

struct Case {
    std::vector<std::string> words;
    std::string trace;
    std::string warnings;        // with qvcc_opterr set
    std::string warningsQuiet;   // with qvcc_opterr 0
};

const std::vector<Case> cases = {
    {{"-Cw", "a.c"}, "C w end@2", "", ""},
    {{"-Dfoo", "a.c"}, "D=foo end@2", "", ""},
    {{"-D", "foo", "a.c"}, "D=foo end@3", "", ""},
    {{"-o", "-x", "a.c"}, "o=-x end@3", "", ""},
    {{"-cDX=1", "-Xs", "-X:code_set=check", "a.c"}, "c D=X=1 X=s X=:code_set=check end@4", "", ""},
    {{"-D"}, "? end@2", warn("Option -D requires argument"), ""},
    {{"-Eg", "a.c"}, "g end@2", "", ""},
    {{"-HPSVWpE", "a.c"}, "end@2", "", ""},
    {{"-L/usr/lib", "-L", "/usr/lib", "-lm", "-O2", "a.c"}, "( end@6", "", ""},
    // A skipped option whose argument is missing leaves the index on the end.
    {{"-L"}, "end@2", "", ""},
    {{"-nepc", "-not_ansi", "-tidy", "-verbose", "-vb", "-v", "a.c"},
     "*nepc *not_ansi *tidy *verbose *vb *v end@7", "", ""},
    {{"-temp", "/tmp", "-startup", "cmd", "a.c"}, "+temp=/tmp +startup=cmd end@5", "", ""},
    {{"-isystem", "s", "-iquote", "q", "-idirafter", "d", "-include", "f.h", "a.c"},
     "+isystem=s +iquote=q +idirafter=d +include=f.h end@9", "", ""},
    {{"-isystems", "-include", "-C", "a.c"}, "? ? C end@4",
     warn("Unknown option -isystems") + warn("Option -include requires argument"), ""},
    {{"-temp", "-v", "a.c"}, "? *v end@3", warn("Option -temp requires argument"), ""},
    {{"-temp"}, "? end@2", warn("Option -temp requires argument"), ""},
    {{"-target", "x", "-q", "-quiet", "-show_env", "-version", "a.c"}, "end@7", "", ""},
    {{"-target", "-w"}, "? w end@3", warn("Option -target requires argument"), ""},
    {{"-n", "-tidyx", "-s", "a.c"}, "? ? ? end@4",
     warn("Unknown option -n") + warn("Unknown option -tidyx") + warn("Unknown option -s"), ""},
    // The ganging warning is written whatever qvcc_opterr says.
    {{"-gnepc", "-C"}, "g n C end@3", warn("Illegally ganged options '-gnepc'"),
     warn("Illegally ganged options '-gnepc'")},
    {{"-z", "-+", "-Cz", "a.c"}, "? ? C ? end@4",
     warn("Unknown option -z") + warn("Unknown option -+") + warn("Unknown option -z"), ""},
    {{"-zC"}, "? C end@2", warn("Unknown option -z"), ""},
    {{"--", "-C"}, "end@2", "", ""},
    {{"-", "-C"}, "end@1", "", ""},
    {{"a.c", "-C"}, "end@1", "", ""},
    {{}, "end@1", "", ""},
};

TEST(QvccGetopt, QvccTablesWithWarningsOnAndOff)
{
    for (const Case &c : cases) {
        std::string label = testing::PrintToString(c.words);
        Parse loud = parse(c.words, 1);
        EXPECT_EQ(loud.trace, c.trace) << label;
        EXPECT_EQ(loud.warnings, c.warnings) << label;
        Parse quiet = parse(c.words, 0);
        EXPECT_EQ(quiet.trace, c.trace) << label;
        EXPECT_EQ(quiet.warnings, c.warningsQuiet) << label;
    }
}

TEST(QvccGetopt, ColonModeReportsMissingArgumentQuietly)
{
    Parse p = parse({"-a"}, 1, ":a:b");
    EXPECT_EQ(p.trace, ": end@2");
    EXPECT_EQ(p.warnings, "");
    p = parse({"-z", "-b"}, 1, ":a:b");
    EXPECT_EQ(p.trace, "? b end@3");
    EXPECT_EQ(p.warnings, "");
}

TEST(QvccGetopt, OptionalArgumentAndLoneDash)
{
    Parse p = parse({"-afoo", "-a", "x"}, 1, "a;b");
    EXPECT_EQ(p.trace, "a=foo a end@3");
    p = parse({"-", "x"}, 1, "ab-");
    EXPECT_EQ(p.trace, "- end@2");
}

TEST(QvccGetopt, IndexZeroResetsInsideAGangedWord)
{
    const char *argv[] = {"qvcc", "-Cw", "a.c", nullptr};
    GetoptState s;
    EXPECT_EQ(qvcc_getopt(3, argv, optchr, optstr, &s), 'C');
    EXPECT_EQ(s.qvcc_optind, 1); // still inside -Cw
    s.qvcc_optind = 0;
    EXPECT_EQ(qvcc_getopt(3, argv, optchr, optstr, &s), 'C');
    EXPECT_EQ(qvcc_getopt(3, argv, optchr, optstr, &s), 'w');
    EXPECT_EQ(qvcc_getopt(3, argv, optchr, optstr, &s), -1);
    EXPECT_EQ(s.qvcc_optind, 2);
}

} // namespace
