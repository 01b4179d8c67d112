// The platform lists as the checker reads them: a header sees its own names
// and, to any depth, those of the headers it shows whole; the headers the
// list probed and the platform lacks are known missing, the others unknown;
// a list that cannot be read says where.
#include "standards.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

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

} // namespace
