// The platform lists as the checker reads them: a header sees its own names
// and, to any depth, those of the headers it shows whole; the headers the
// list probed and the platform lacks are known missing, the others unknown;
// a list that cannot be read says where. The committed lists agree with
// the standard lists: glibc and musl, from which those were made, show
// nearly every name the standards give a header, and Windows all of C90's.
#include "standards.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct ListFile {
    fs::path path = fs::temp_directory_path() / ("plat" + std::to_string(::getpid()) + ".plat");
    explicit ListFile(const std::string &text) { std::ofstream(path, std::ios::binary) << text; }
    ~ListFile() { fs::remove(path); }
};

const char kList[] = "# a comment\n"
                     "platform tiny\n"
                     "release tiny libc 1.0\n"
                     "missing sys/wait.h pwd.h\n"
                     "\n"
                     "header stddef.h\n"
                     "\tNULL size_t\n"
                     "header stdio.h\n"
                     "also stddef.h\n"
                     "\tprintf FILE\n"
                     "\tfopen\n"
                     "header stdlib.h\n"
                     "also stdio.h\n"
                     "\tmalloc\n";

TEST(PlatformList, HeadersSeeWhatTheyShowWholeToAnyDepth)
{
    ListFile f(kList);
    PlatformList list;
    ASSERT_EQ(loadPlatformFile(f.path.string(), list), "");
    EXPECT_EQ(list.name, "tiny");
    EXPECT_EQ(list.release, "tiny libc 1.0");
    struct Case {
        const char *header, *name;
        Availability want;
    } cases[] = {
        {"stdlib.h", "malloc", PLATFORM_HAS},   {"stdlib.h", "fopen", PLATFORM_HAS},
        {"stdlib.h", "size_t", PLATFORM_HAS},   {"stdio.h", "malloc", PLATFORM_LACKS},
        {"stddef.h", "printf", PLATFORM_LACKS}, {"sys/wait.h", "waitpid", PLATFORM_LACKS},
        {"zlib.h", "inflate", PLATFORM_UNKNOWN},
    };
    for (const Case &c : cases)
        EXPECT_EQ(platformHas(list, c.header, c.name), c.want) << c.header << " " << c.name;
    EXPECT_EQ(platformHasHeader(list, "pwd.h"), PLATFORM_LACKS);
    EXPECT_EQ(platformHasHeader(list, "stdio.h"), PLATFORM_HAS);
    EXPECT_EQ(platformHasHeader(list, "zlib.h"), PLATFORM_UNKNOWN);
}

TEST(PlatformList, BadListsSayWhere)
{
    struct Case {
        const char *text, *problem;
    } cases[] = {
        {"platform p\nrelease r\n\tname\n", ":3: names before the first header"},
        {"platform p\nrelease r\nheader a.h\nalso b.h\n", ": 'a.h' shows the unknown header 'b.h'"},
        {"platform p\nrelease r\nheader a.h\nalso b.h\nheader b.h\nalso a.h\n", "show each other"},
        {"platform p\nrelease r\nbogus line\n", ":3: cannot read the line"},
        {"header a.h\n\tx\n", ": no platform name or release"},
    };
    for (const Case &c : cases) {
        ListFile f(c.text);
        PlatformList list;
        std::string problem = loadPlatformFile(f.path.string(), list);
        EXPECT_NE(problem.find(c.problem), std::string::npos) << c.text << " -> " << problem;
    }
    PlatformList list;
    EXPECT_NE(loadPlatform({"/nonexistent"}, "tiny", list).find("no platform list 'tiny.plat'"), std::string::npos);
}

// The (standard, header, name) entries of the standard lists of ISO C up
// to C11, POSIX and X/Open that the platform lacks in that header.
std::vector<std::string> lacking(const StandardSet &set, const PlatformList &platform,
                                 const std::vector<std::string> &standards, size_t &total)
{
    std::vector<std::string> out;
    total = 0;
    for (const auto &[name, entries] : set.names)
        for (const auto &e : entries) {
            const std::string &s = set.standards[static_cast<size_t>(e.first)].name;
            bool chosen = false;
            for (const std::string &c : standards)
                chosen = chosen || s == c;
            if (!chosen || name.compare(0, 2, "__") == 0)
                continue;
            ++total;
            if (platformHas(platform, e.second, name) != PLATFORM_HAS)
                out.push_back(s + " <" + e.second + "> " + name);
        }
    return out;
}

TEST(PlatformList, TheListsHoldWhatTheStandardListsGiveTheirHeaders)
{
    const std::string data = std::string(QV_TEST_SRC) + "/../data";
    StandardSet set;
    ASSERT_EQ(loadStandards({data + "/profiles"}, set), "");
    const std::vector<std::string> unix = {"ansi", "c95", "c99", "c11", "posix", "posix1993", "posix1995",
                                           "posix2001", "posix2008", "xpg4", "unix95", "unix98", "xsi2001",
                                           "xsi2008"};
    for (const char *libc : {"glibc", "musl"}) {
        PlatformList list;
        ASSERT_EQ(loadPlatformFile(data + "/platforms/" + libc + ".plat", list), "");
        size_t total = 0;
        std::vector<std::string> lacks = lacking(set, list, unix, total);
        std::string shown;
        for (const std::string &l : lacks)
            shown += "\n  " + l;
        EXPECT_GT(total, 3000u);
        EXPECT_LE(lacks.size() * 100, total * 3) << libc << " lacks " << lacks.size() << " of " << total << shown;
    }
    PlatformList windows;
    ASSERT_EQ(loadPlatformFile(data + "/platforms/windows.plat", windows), "");
    size_t total = 0;
    // NDEBUG is the program's to define.
    EXPECT_EQ(lacking(set, windows, {"ansi", "c95"}, total), std::vector<std::string>{"ansi <assert.h> NDEBUG"});
    EXPECT_GT(total, 200u);
}

} // namespace
