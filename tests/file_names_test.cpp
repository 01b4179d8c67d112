#include "common/file_names.h"

#include "common/file_table.h"

#include <climits>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// A fresh directory, made the working directory: top/inc/x.h, a link
// top/alias to top/inc, and top/src.
class FileNamesTest : public ::testing::Test {
protected:
    std::string before, top;
    Tcl_Interp *interp = nullptr;
    QvFiles *files = nullptr;

    void SetUp() override
    {
        char buf[PATH_MAX];
        ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
        before = buf;
        char tmpl[] = "/tmp/file_names_test.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        ASSERT_NE(realpath(tmpl, buf), nullptr);
        top = buf;
        ASSERT_EQ(system(("mkdir -p " + top + "/inc " + top + "/src && : > " + top + "/inc/x.h && ln -s inc " + top +
                          "/alias")
                             .c_str()),
                  0);
        ASSERT_EQ(chdir(top.c_str()), 0);
        interp = Tcl_CreateInterp();
        files = qv_Files(interp);
    }

    void TearDown() override
    {
        Tcl_DeleteInterp(interp);
        ASSERT_EQ(chdir(before.c_str()), 0);
        ASSERT_EQ(system(("rm -rf " + top).c_str()), 0);
    }
};

TEST_F(FileNamesTest, EverySpellingOfAHeaderIsOneName)
{
    const char *x = qv_FileNamed(*files, "src/", "../inc/x.h");
    EXPECT_STREQ(x, "inc/x.h");
    EXPECT_EQ(qv_FileNamed(*files, "", "./inc/../inc/x.h"), x);
    EXPECT_EQ(qv_FileNamed(*files, "src/", top + "/inc/x.h"), x);
    EXPECT_EQ(qv_FileNamed(*files, "/elsewhere/", top + "//inc/./x.h"), x);
    EXPECT_EQ(qv_FileNamed(*files, "", "alias/x.h"), x); // through a symbolic link
    EXPECT_EQ(qv_FileNamed(*files, top + "/src/", "../inc/x.h"), x);
}

TEST_F(FileNamesTest, NamesFromTheCallingDirectory)
{
    // Files that need not exist: the spelling alone decides.
    EXPECT_STREQ(qv_FileNamed(*files, "src/", "a/./b/../c.h"), "src/a/c.h");
    EXPECT_STREQ(qv_FileNamed(*files, "", "src/main.c"), "src/main.c");
    EXPECT_STREQ(qv_FileNamed(*files, "/usr/src/", "x.c"), "/usr/src/x.c");
    EXPECT_STREQ(qv_FileNamed(*files, "", "/usr/include/stdio.h"), "/usr/include/stdio.h");
    // Outside the calling directory a name is absolute, however it climbs there.
    std::string up = top.substr(0, top.rfind('/')) + "/other/y.h";
    EXPECT_EQ(qv_FileNamed(*files, "src/", "../../other/y.h"), qv_FileNamed(*files, "", up));
    EXPECT_EQ(std::string(qv_FileNamed(*files, "", up)), up);
    EXPECT_STREQ(qv_FileNamed(*files, "", "/../../etc/passwd"), "/etc/passwd");
    EXPECT_STREQ(qv_FileNamed(*files, "", ""), "");
}

TEST_F(FileNamesTest, AGivenFileKeepsItsName)
{
    std::string abs = top + "/src/main.c";
    ASSERT_EQ(system((": > " + abs).c_str()), 0);
    const char *given[] = {"./src/main.c", "inc/x.h"};
    qv_FileNamesGiven(*files, given, 2);
    EXPECT_STREQ(qv_FileNamed(*files, "src/", "main.c"), "./src/main.c");
    EXPECT_STREQ(qv_FileNamed(*files, "", abs), "./src/main.c");
    EXPECT_STREQ(qv_FileNamed(*files, "", "alias/x.h"), "inc/x.h");
    // A new run forgets them.
    const char *other[] = {abs.c_str()};
    qv_FileNamesGiven(*files, other, 1);
    EXPECT_STREQ(qv_FileNamed(*files, "src/", "main.c"), abs.c_str());
}

TEST_F(FileNamesTest, AFileThatIsALinkIsTheFileItNames)
{
    // Its directory resolved already, by the file beside it: the link
    // itself must still be followed.
    ASSERT_EQ(system(("ln -s x.h " + top + "/inc/y.h && ln -s ../inc/x.h " + top + "/src/z.h").c_str()), 0);
    const char *x = qv_FileNamed(*files, "", "inc/x.h");
    EXPECT_EQ(qv_FileNamed(*files, "", "inc/y.h"), x);
    EXPECT_EQ(qv_FileNamed(*files, "src/", "z.h"), x);
    EXPECT_EQ(qv_FileNamed(*files, "", "alias/y.h"), x);
    // A link that leads nowhere is a file of its own name.
    ASSERT_EQ(system(("ln -s gone.h " + top + "/inc/dead.h").c_str()), 0);
    EXPECT_STREQ(qv_FileNamed(*files, "", "alias/dead.h"), "alias/dead.h");
}

TEST(SourceDir, TheDirectoryWithItsSlash)
{
    EXPECT_EQ(qv_SourceDir("src/sub/a.c"), "src/sub/");
    EXPECT_EQ(qv_SourceDir("/a.c"), "/");
    EXPECT_EQ(qv_SourceDir("a.c"), "");
}

} // namespace
