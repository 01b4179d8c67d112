#include "settings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

static std::string write(const std::string &name, const std::string &text)
{
    std::ofstream(name) << text;
    return name;
}

TEST(Settings, LinesThatSaySomethingComeWithTheirNumbersAndWords)
{
    std::string path = write("settings_test.lines", "# a comment\n\n   \n  dialect\tc99  \n#x y\ntitle  ISO C  of 1999 \nlast");
    std::vector<std::string> seen;
    std::string problem = readSettingLines(path, "", [&](const SettingLine &line) {
        std::string s = std::to_string(line.number) + ":";
        for (const std::string &w : line.words)
            s += "[" + w + "]";
        seen.push_back(s + "<" + line.rest(1) + ">");
        return std::string();
    });
    EXPECT_EQ(problem, "");
    EXPECT_EQ(seen, (std::vector<std::string>{"4:[dialect][c99]<c99  >", "6:[title][ISO][C][of][1999]<ISO C  of 1999 >",
                                             "7:[last]<>"}));
    std::remove(path.c_str());
}

TEST(Settings, TheFirstProblemStopsTheReadingWithItsPlace)
{
    std::string path = write("settings_test.bad", "a\nb\nc\n");
    int calls = 0;
    std::string problem = readSettingLines(path, "", [&](const SettingLine &line) {
        calls++;
        return line.words[0] == "b" ? std::string("cannot read the setting 'b'") : std::string();
    });
    EXPECT_EQ(problem, path + ":2: cannot read the setting 'b'");
    EXPECT_EQ(calls, 2);
    std::remove(path.c_str());

    EXPECT_EQ(readSettingLines("settings_test.absent", "platform list ", [](const SettingLine &) { return std::string(); }),
              "cannot read platform list 'settings_test.absent'");
}
