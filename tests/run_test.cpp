// The checker's runs: the error database a process that forks its checks
// loads ahead of them, found as a check with the same words finds it.
#include "run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

void preload(FindingsTranslator &tr, std::vector<std::string> words)
{
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    preloadTranslator(tr, static_cast<int>(words.size()), argv.data());
}

TEST(Run, TheDatabaseIsLoadedAheadOfTheChecksWhereTheirWordsFindIt)
{
    std::string tmpl = (fs::temp_directory_path() / "runtestXXXXXX").string();
    fs::path dir = mkdtemp(tmpl.data());
    fs::create_directories(dir / "root/lin_i386/env");
    fs::create_directories(dir / "more");
    fs::path db = dir / "more/tchk.db";
    fs::copy_file(std::string(QV_ROOT) + "/lin_i386/env/tchk.db", db);
    setenv("TCCDIR", (dir / "root").c_str(), 1);
    unsetenv("TCCENV");
    // The root has none: a -B directory does; the link run's word is no
    // matter; words the checker cannot take, or no database, load nothing.
    const struct {
        std::vector<std::string> words;
        bool loaded;
    } cases[] = {
        {{"tchk", "-k", "a.c"}, false},
        {{"tchk", "-B" + (dir / "more").string(), "-k", "a.c"}, true},
        {{"tchk", "-link_all", "-B" + (dir / "more").string(), "a.k"}, true},
        {{"tchk", "-nosuchword", "-B" + (dir / "more").string(), "-k", "a.c"}, false},
    };
    for (const auto &c : cases) {
        FindingsTranslator tr;
        preload(tr, c.words);
        EXPECT_EQ(tr.handle.loaded, c.loaded) << c.words[1];
        EXPECT_EQ(tr.path, c.loaded ? db.string() : "") << c.words[1];
    }
    // A damaged database is left for the check to report.
    fs::resize_file(db, 10);
    FindingsTranslator tr;
    preload(tr, {"tchk", "-B" + (dir / "more").string(), "-k", "a.c"});
    EXPECT_FALSE(tr.handle.loaded);
    unsetenv("TCCDIR");
    fs::remove_all(dir);
}

} // namespace
