// The driver in this process: the environment-directory probes and the check
// levels it leaves for the post-scanner. The command's children, files and
// fatal errors are tested through qvcc in tests/tcl/qvcc.test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "qvcc/qvcc.h"
#include "qvcc/driver.h"

namespace fs = std::filesystem;

namespace {

void touch(const fs::path &p)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "# test\n";
}

class Driver : public ::testing::Test {
protected:
    fs::path top, root, work, oldcwd;
    QvccDriver drv;

    void SetUp() override
    {
        std::string tmpl = (fs::path(testing::TempDir()) / "qvscanXXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        top = tmpl;
        root = top / "root";
        work = top / "work";
        fs::create_directories(root / "lin_i386/bin");
        fs::create_directories(root / "lin_i386/env");
        fs::create_directories(work);
        // A checker that leaves link files and no symbol file.
        fs::copy_file(fs::path(QV_TEST_SRC) / "fixtures/report/tchk_double.sh",
                      root / "lin_i386/bin/tchk");
        fs::permissions(root / "lin_i386/bin/tchk", fs::perms::owner_all);
        std::ofstream(work / "a.c") << "int main(void) { return 0; }\n";
        oldcwd = fs::current_path();
        fs::current_path(work);
        setenv("QUOVIS", root.c_str(), 1);
        unsetenv("TCCENV");
        qvcc_setenv(drv);
    }

    void TearDown() override
    {
        fs::current_path(oldcwd);
        setenv("QUOVIS", QV_ROOT, 1);
        unsetenv("TCCENV");
        qvcc_setenv(drv);
        fs::remove_all(top);
    }

    // Runs qvcc with the words; answers what it wrote on standard output.
    std::string qvcc(std::vector<const char *> words, int *status = nullptr)
    {
        words.insert(words.begin(), "qvcc");
        words.push_back(nullptr);
        testing::internal::CaptureStdout();
        int s = qvcc_scan(drv, cmdname, (int)words.size() - 1, words.data());
        if (status != nullptr)
            *status = s;
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(Driver, ModesAndProfilesAreSearchedInTheListUpToItsFirstEmptyEntry)
{
    touch(root / "lin_i386/env/Xa");
    touch(root / "lin_i386/env/ansi");
    touch(top / "a/Xq");
    touch(top / "a/prof");
    touch(top / "b/Xr");
    fs::create_directories(top / "a/Xdir"); // any file type counts
    setenv("TCCENV", (top / "a").string().append("::").append((top / "b").string()).c_str(), 1);
    qvcc_setenv(drv);
    EXPECT_EQ(isValidMode(drv, "a"), 1);
    EXPECT_EQ(isValidMode(drv, "q"), 1);
    EXPECT_EQ(isValidMode(drv, "dir"), 1);
    EXPECT_EQ(isValidMode(drv, "r"), 0);
    EXPECT_EQ(isValidMode(drv, "c"), 0);
    EXPECT_EQ(isValidEnv(drv, "ansi"), 1);
    EXPECT_EQ(isValidEnv(drv, "prof"), 1);
    EXPECT_EQ(isValidEnv(drv, "Xa"), 1); // a profile is any name
    EXPECT_EQ(isValidEnv(drv, "posix"), 0);

    qvcc_freeenv(drv);
    EXPECT_EQ(isValidMode(drv, "a"), 0);
    EXPECT_EQ(isValidEnv(drv, "ansi"), 0);
}

TEST_F(Driver, StatusWords)
{
    EXPECT_EQ(getStatusValue("dont"), 0);
    EXPECT_EQ(getStatusValue("warn"), 1);
    EXPECT_EQ(getStatusValue("check"), 2);
    EXPECT_EQ(getStatusValue("other"), 2);
}

TEST_F(Driver, CheckLevelsFollowTheOptionsAndAreResetByEveryCommand)
{
    struct {
        std::vector<const char *> words;
        int codeset, filedes;
        std::string out;
    } cases[] = {
        // No mode file Xs here: warned, but the levels are still set.
        {{"-Xs", "a.c"}, 1, 1, "qvreport: Warning: ignoring unknown compilation mode 's'\n"},
        {{"a.c"}, 0, 0, ""},
        {{"-X:code_set=check", "a.c"}, 2, 0, ""},
        {{"-X:numeric_filedes=warn,code_set=dont", "a.c"}, 0, 1, ""},
        {{"-Xs", "-X:code_set=check", "a.c"}, 2, 1,
         "qvreport: Warning: ignoring unknown compilation mode 's'\n"},
        {{"-X:code_set=check", "-Xs", "a.c"}, 1, 1,
         "qvreport: Warning: ignoring unknown compilation mode 's'\n"},
        // A gcc version is no check, and a bad one is left out.
        {{"-X:gnuc=12.2.0,code_set=warn", "a.c"}, 1, 0, ""},
        {{"-X:gnuc=12.x", "a.c"}, 0, 0,
         "qvreport: Warning: bad gcc version '12.x'. Use MAJOR[.MINOR[.PATCHLEVEL]]\n"},
        // An unknown status leaves the level alone.
        {{"-X:code_set=maybe", "a.c"}, 0, 0,
         "qvreport: Warning: unknown check status 'maybe'. Check ignored\n"},
    };
    for (const auto &c : cases) {
        std::string label = testing::PrintToString(c.words);
        drv.scanopts.check_codeset = drv.scanopts.check_filedes = 7;
        int status = -1;
        EXPECT_EQ(qvcc(c.words, &status), c.out) << label;
        EXPECT_EQ(status, 0) << label;
        EXPECT_EQ(drv.scanopts.check_codeset, c.codeset) << label;
        EXPECT_EQ(drv.scanopts.check_filedes, c.filedes) << label;
    }
}

TEST_F(Driver, SymbolsTellsWhetherTheCheckerLeftANonEmptySymbolFile)
{
    // The checker writes none, so the post-scanner does.
    qvcc({"-c", "a.c"});
    EXPECT_EQ(drv.scanopts.symbols, 0);
    EXPECT_TRUE(fs::exists(work / "a.qve"));
    EXPECT_FALSE(fs::exists(work / "spec.qve"));
    std::ofstream(work / "a.qvs") << "";
    qvcc({"-c", "a.c"});
    EXPECT_EQ(drv.scanopts.symbols, 0);
    std::ofstream(work / "a.qvs") << "x\n";
    qvcc({"-c", "a.c"});
    EXPECT_EQ(drv.scanopts.symbols, 1);
}

TEST_F(Driver, StandardErrorAndDirectoryAreBackAfterTheCommand)
{
    fs::create_directories(work / "sub");
    fs::copy_file(work / "a.c", work / "sub/b.c");
    struct stat before, after;
    ASSERT_EQ(fstat(2, &before), 0);
    int status = -1;
    EXPECT_EQ(qvcc({"a.c", "sub/b.c"}, &status),
              (work / "a.c").string() + ":\n" + (work / "sub/b.c").string() + ":\n");
    EXPECT_EQ(status, 0);
    ASSERT_EQ(fstat(2, &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_dev, after.st_dev);
    EXPECT_EQ(fs::current_path(), work);
    // The stand-in left the link files beside the inputs.
    EXPECT_TRUE(fs::exists(work / "a.k"));
    EXPECT_TRUE(fs::exists(work / "sub/b.k"));
    EXPECT_TRUE(fs::exists(work / "spec.qve"));
}

TEST(DriverStartup, RootUnsetOrEmptyIsFatal)
{
    QvccDriver drv;
    struct {
        const char *value;
        const char *message;
    } cases[] = {
        {nullptr, "QUOVIS not set in environment"},
        {"", "environment variable QUOVIS is empty"},
    };
    for (const auto &c : cases) {
        if (c.value == nullptr)
            unsetenv("QUOVIS");
        else
            setenv("QUOVIS", c.value, 1);
        std::string message = "(none)";
        try {
            qvcc_setenv(drv);
        } catch (const QvccFatal &f) {
            message = f.message;
        }
        EXPECT_EQ(message, c.message);
    }
    setenv("QUOVIS", QV_ROOT, 1);
}

TEST_F(Driver, AFatalErrorLeavesStandardErrorAndTheDirectoryAsTheyWere)
{
    fs::create_directories(work / "sub");
    fs::copy_file(work / "a.c", work / "sub/b.c");
    struct stat before, after;
    ASSERT_EQ(fstat(2, &before), 0);
    std::string message = "(none)";
    testing::internal::CaptureStdout();
    try {
        std::vector<const char *> words = {"qvcc", "sub/b.c", "missing.c", nullptr};
        qvcc_scan(drv, cmdname, 3, words.data());
    } catch (const QvccFatal &f) {
        message = f.message;
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(message, "cannot find input file 'missing.c'");
    ASSERT_EQ(fstat(2, &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(fs::current_path(), work);
    EXPECT_TRUE(fs::exists(work / "sub/b.qve")); // the file before it was checked
}

} // namespace
