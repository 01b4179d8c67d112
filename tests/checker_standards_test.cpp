// API attribution by the standard lists: the earliest standard that lists a
// name wins, by the lists' years, and of its headers the one the program
// included; a name of no list belongs to "platform".
#include "run_child.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Area {
    fs::path dir;
    Area()
    {
        std::string tmpl = (fs::temp_directory_path() / "tchkstdXXXXXX").string();
        std::vector<char> d(tmpl.begin(), tmpl.end());
        d.push_back('\0');
        dir = mkdtemp(d.data());
        fs::create_directories(dir / "lists");
    }
    ~Area() { fs::remove_all(dir); }
    void put(const std::string &name, const std::string &text) const
    {
        std::ofstream(dir / name, std::ios::binary) << text;
    }
    // The API references (key and dotted identifier) of checking a.c.
    std::vector<std::string> apis(bool withLists = true) const
    {
        std::vector<std::string> env = {std::string("TCCDIR=") + QV_ROOT};
        if (withLists)
            env.push_back("TCCENV=" + (dir / "lists").string());
        ChildResult r = runChild({std::string(QV_ROOT) + "/lin_i386/bin/tchk", "-Wc,-dumpulm=a.qvs", "-k", "a.c"},
                                 env, dir.string());
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<std::string> out;
        std::istringstream in(slurp((dir / "a.qvs").string()));
        for (std::string line; std::getline(in, line);) {
            std::istringstream f(line);
            std::string key, file, ln, col, ident;
            f >> key >> file >> ln >> col >> ident;
            if (key == "at" || key == "ct")
                out.push_back(key + " " + ident);
        }
        return out;
    }
};

} // namespace

TEST(CheckerStandards, TheEarliestListWinsAndTheIncludedHeaderNamesIt)
{
    Area a;
    a.put("a.c", "#include <stdio.h>\n#include <unistd.h>\n"
                 "int main(void) { size_t n = 0; return printf(\"\") + fork() + getpagesize() + (int)n; }\n");
    EXPECT_EQ(a.apis(false), (std::vector<std::string>{"at ansi.stdio.size_t", "ct ansi.stdio.printf",
                                                       "ct posix.unistd.fork", "ct platform.unistd.getpagesize"}));
    // A later list changes nothing; an earlier one takes the names it lists,
    // and a list gives a platform name its standard.
    a.put("lists/later.std", "standard later\nyear 2010\nheader stdio.h\nprintf\nheader unistd.h\ngetpagesize\n");
    a.put("lists/early.std", "standard early\nyear 1980\nheader stdio.h\n  fork\nheader unistd.h\n  fork\n");
    EXPECT_EQ(a.apis(), (std::vector<std::string>{"at ansi.stdio.size_t", "ct ansi.stdio.printf",
                                                  "ct early.unistd.fork", "ct later.unistd.getpagesize"}));
}

TEST(CheckerStandards, AHeaderTheProgramIncludesItselfNamesItsDeclarations)
{
    Area a;
    a.put("a.c", "#include <stdio.h>\n#include <stddef.h>\nsize_t n;\n");
    EXPECT_EQ(a.apis(false), (std::vector<std::string>{"at ansi.stddef.size_t"}));
    a.put("a.c", "#include <stdio.h>\nsize_t n;\n");
    EXPECT_EQ(a.apis(false), (std::vector<std::string>{"at ansi.stdio.size_t"}));
    a.put("a.c", "#include <sys/types.h>\npid_t p;\n");
    EXPECT_EQ(a.apis(false), (std::vector<std::string>{"at posix.sys.types.pid_t"}));
}

TEST(CheckerStandards, SystemMacrosNameTheMacroAndTheFunctionsItCalls)
{
    Area a;
    a.put("a.c", "#include <ctype.h>\n#include <errno.h>\n#include <stdio.h>\n"
                 "int f(int c) { return isalpha(c) + errno + (stdin != 0); }\n");
    EXPECT_EQ(a.apis(false),
              (std::vector<std::string>{"at ansi.ctype.isalpha", "at ansi.errno.errno", "at ansi.stdio.stdin",
                                        "ct platform.ctype.__ctype_b_loc", "ct platform.errno.__errno_location"}));
    // Through a macro of the program's own.
    a.put("a.c", "#include <errno.h>\n#define ERR errno\nint f(void) { return ERR; }\n");
    EXPECT_EQ(a.apis(false), (std::vector<std::string>{"at ansi.errno.errno", "ct platform.errno.__errno_location"}));
}
