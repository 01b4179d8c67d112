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

const std::string LISTS = std::string("-B") + QV_TEST_SRC + "/fixtures/checker/standards";

struct Area {
    fs::path dir;
    std::string err; // the records of the last check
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
    // The API references (key and dotted identifier) of checking a.c with
    // the words: the installed lists, then those of lists/.
    std::vector<std::string> apis(bool withLists = true, std::vector<std::string> words = {}, int status = 0)
    {
        std::vector<std::string> env = {std::string("TCCDIR=") + QV_ROOT};
        if (withLists)
            env.push_back("TCCENV=" + (dir / "lists").string());
        std::vector<std::string> argv = {std::string(QV_ROOT) + "/lin_i386/bin/tchk", "-Wc,-dumpulm=a.qvs"};
        argv.insert(argv.end(), words.begin(), words.end());
        argv.insert(argv.end(), {"-k", "a.c"});
        ChildResult r = runChild(argv, env, dir.string());
        EXPECT_EQ(r.status, status) << r.err;
        err = r.err;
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
    // The same over the stand-in lists of every standard.
    std::vector<std::string> editions(std::vector<std::string> words = {}, int status = 0)
    {
        words.insert(words.begin(), LISTS);
        return apis(false, words, status);
    }
    // The messages of the records of the last check, in order.
    std::vector<std::string> messages() const
    {
        std::vector<std::string> out;
        std::istringstream in(err);
        for (std::string rec; std::getline(in, rec);) {
            std::string text = rec.substr(rec.find_last_of("\x01\x02\x03\x04\x05\x06\x07\x08") + 1);
            if (text.compare(0, 1, "'") == 0 && (text.find("not in the profile") != std::string::npos ||
                                                 text.find("declares it") != std::string::npos))
                out.push_back(text);
        }
        return out;
    }
};

} // namespace

TEST(CheckerStandards, TheEarliestListWinsAndTheIncludedHeaderNamesIt)
{
    Area a;
    a.put("a.c", "#include <stdio.h>\n#include <unistd.h>\n"
                 "int main(void) { size_t n = 0; return printf(\"\") + fork() + vhangup() + (int)n; }\n");
    EXPECT_EQ(a.apis(false), (std::vector<std::string>{"at ansi.stdio.size_t", "ct ansi.stdio.printf",
                                                       "ct posix.unistd.fork", "ct platform.unistd.vhangup"}));
    // A later list changes nothing; an earlier one takes the names it lists,
    // and a list gives a platform name its standard.
    a.put("lists/later.std", "standard later\nyear 2010\nheader stdio.h\nprintf\nheader unistd.h\nvhangup\n");
    a.put("lists/early.std", "standard early\nyear 1980\nheader stdio.h\n  fork\nheader unistd.h\n  fork\n");
    EXPECT_EQ(a.apis(), (std::vector<std::string>{"at ansi.stdio.size_t", "ct ansi.stdio.printf",
                                                  "ct early.unistd.fork", "ct later.unistd.vhangup"}));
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

TEST(CheckerStandards, OnATieOfYearsTheFamiliesDecideNotTheNames)
{
    Area a;
    a.put("a.c", "#include <stdio.h>\nint main(void) { return printf(\"\") + fileno(stdin); }\n");
    // ISO C, POSIX and X/Open come before any other list of their year,
    // whose names sort first.
    a.put("lists/ansi.std", "standard ansi\nyear 1989\nheader stdio.h\nprintf stdin\n");
    a.put("lists/aardvark.std", "standard aardvark\nyear 1989\nheader stdio.h\nprintf\n");
    a.put("lists/posix.std", "standard posix\nyear 1992\nheader stdio.h\nfileno\n");
    a.put("lists/nxpg.std", "standard nxpg\nyear 1992\nheader stdio.h\nfileno\n");
    EXPECT_EQ(a.apis(false, {"-B" + (a.dir / "lists").string()}),
              (std::vector<std::string>{"at ansi.stdio.stdin", "ct ansi.stdio.printf", "ct posix.stdio.fileno"}));
}

TEST(CheckerStandards, TheHeaderIsTheStandardsNotThatOfThePlatformsDeclaration)
{
    Area a;
    // glibc declares these through <stdlib.h> (pthread_mutex_t, timespec) and
    // <fcntl.h> (st_atime) when those come first.
    a.put("a.c", "#include <stdlib.h>\n#include <fcntl.h>\n#include <pthread.h>\n#include <threads.h>\n"
                 "#include <sys/stat.h>\n"
                 "pthread_mutex_t m;\nstruct timespec ts;\nint f(struct stat *s) { return (int)s->st_atime; }\n");
    EXPECT_EQ(a.editions({"-Xgnu11"}),
              (std::vector<std::string>{"at posix.sys.stat.st_atime", "at posix1995.pthread.pthread_mutex_t",
                                        "at posix1993.time.timespec", "at posix.sys.stat.stat"}));
    // Of the headers that list a name, the one the program included; the
    // standard is the earliest that defines the name in that header.
    a.put("a.c", "#include <string.h>\nsize_t n;\n");
    EXPECT_EQ(a.editions(), (std::vector<std::string>{"at ansi.string.size_t"}));
    a.put("a.c", "#include <wchar.h>\nsize_t n;\n");
    EXPECT_EQ(a.editions(), (std::vector<std::string>{"at c95.wchar.size_t"}));
}

TEST(CheckerStandards, SystemMacrosAndTheCompilersHeadersAreReferencesButNotWhatTheirMacrosExpandTo)
{
    Area a;
    a.put("a.c", "#include <ctype.h>\n#include <errno.h>\n#include <stdio.h>\n#include <pthread.h>\n"
                 "#include <assert.h>\n"
                 "static pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;\n"
                 "int f(int c) { assert(c); return isalpha(c) + errno + (stdin != 0) + (&m != 0); }\n");
    EXPECT_EQ(a.editions(), (std::vector<std::string>{"at posix1995.pthread.PTHREAD_MUTEX_INITIALIZER",
                                                      "at ansi.assert.assert", "at ansi.ctype.isalpha",
                                                      "at ansi.errno.errno", "at ansi.stdio.stdin",
                                                      "at posix1995.pthread.pthread_mutex_t"}));
    // Through a macro of the program's own, which may name interfaces itself.
    a.put("a.c", "#include <errno.h>\n#include <stdio.h>\n#define ERR errno\n#define SAY(s) (puts(s) + ERR)\n"
                 "int f(void) { return SAY(\"x\"); }\n");
    EXPECT_EQ(a.editions(), (std::vector<std::string>{"at ansi.errno.errno", "ct ansi.stdio.puts"}));
    // The compiler's own headers.
    a.put("a.c", "#include <stdarg.h>\n#include <stdbool.h>\n#include <stddef.h>\n#include <stdatomic.h>\n"
                 "#include <stdalign.h>\n"
                 "struct s { int a, b; };\n"
                 "bool f(int n, ...) { va_list ap; va_start(ap, n); va_end(ap); alignas(8) atomic_int x = 0;\n"
                 "  max_align_t m; (void)m; return atomic_load(&x) + offsetof(struct s, b) == 0; }\n");
    EXPECT_EQ(a.editions({"-Xc11"}),
              (std::vector<std::string>{"at c99.stdbool.bool", "at ansi.stdarg.va_start", "at ansi.stdarg.va_end",
                                        "at c11.stdalign.alignas", "at c11.stdatomic.atomic_load",
                                        "at ansi.stddef.offsetof", "at ansi.stdarg.va_list",
                                        "at c11.stdatomic.atomic_int", "at c11.stddef.max_align_t"}));
    EXPECT_EQ(a.err, "");
}

TEST(CheckerStandards, AProgramHeaderThatASystemHeaderIncludesStaysTheProgramsAndTestsAreNoUses)
{
    // The replacement headers of a portability library: found through -I,
    // but first included by a system header, which makes them system
    // headers to the front end.
    Area a;
    fs::create_directories(a.dir / "sys");
    fs::create_directories(a.dir / "own");
    a.put("sys/wrapper.h", "#include <repl.h>\n#define SYS_WRAPPED 1\n");
    a.put("own/repl.h", "#pragma GCC system_header\n#include <stdio.h>\n#define OWN_MACRO 2\n"
                        "int own_function(void);\n");
    a.put("a.c", "#include <wrapper.h>\n#include <errno.h>\n"
                 "#if defined(EINTR) && EINTR > 0\n#endif\n#ifdef OWN_MACRO\n#endif\n"
                 "int f(void) { return OWN_MACRO + own_function() + SYS_WRAPPED + EOF; }\n");
    EXPECT_EQ(a.apis(false, {"-isystemsys", "-Iown"}),
              (std::vector<std::string>{"at platform.wrapper.SYS_WRAPPED", "at ansi.stdio.EOF"}));
    // Given with -isystem, the same header is the platform's.
    EXPECT_EQ(a.apis(false, {"-isystemsys", "-isystemown"}),
              (std::vector<std::string>{"at platform.wrapper.OWN_MACRO", "at platform.wrapper.SYS_WRAPPED",
                                        "at ansi.stdio.EOF", "ct platform.wrapper.own_function"}));
}

TEST(CheckerStandards, AStandardNameTheHeadersHidIsStillClassified)
{
    Area a;
    // Strict C89 on glibc: <stdio.h> declares getline only for POSIX.1-2008.
    a.put("a.c", "#include <stdio.h>\n"
                 "int main(void) { char *l = 0; size_t n = 0; return (int)getline(&l, &n, stdin) + abs(-1); }\n");
    EXPECT_EQ(a.editions({"-Xc", "-X:implicit_func=warn"}),
              (std::vector<std::string>{"at ansi.stdio.stdin", "at ansi.stdio.size_t", "ct posix2008.stdio.getline",
                                        "ct ansi.stdlib.abs"}));
    EXPECT_EQ(a.messages(), (std::vector<std::string>{
                                "'getline' is not declared under the program's feature macros: <stdio.h> declares "
                                "it for posix2008 with _POSIX_C_SOURCE 200809L",
                                "'abs' is used without its header: <stdlib.h> declares it for ansi"}));
    // Identifiers and type names too.
    a.put("a.c", "#include <fcntl.h>\n#include <signal.h>\n"
                 "sigset_t set;\nint f(void) { return O_RDONLY | O_CLOEXEC; }\n");
    EXPECT_EQ(a.editions({"-Xc"}, 1), (std::vector<std::string>{"at posix.fcntl.O_RDONLY", "at posix.signal.sigset_t",
                                                                "at posix2008.fcntl.O_CLOEXEC"}));
    EXPECT_EQ(a.messages(), (std::vector<std::string>{
                                "'sigset_t' is not declared under the program's feature macros: <signal.h> declares "
                                "it for posix with _POSIX_C_SOURCE 1",
                                "'O_CLOEXEC' is not declared under the program's feature macros: <fcntl.h> declares "
                                "it for posix2008 with _POSIX_C_SOURCE 200809L"}));
    // Outside the profile it is the profile's error.
    a.put("a.c", "#include <stdio.h>\n"
                 "int main(void) { char *l = 0; size_t n = 0; return (int)getline(&l, &n, stdin) + abs(-1); }\n");
    a.editions({"-Xc", "-X:implicit_func=warn", "-Yposix2001"}, 1);
    EXPECT_EQ(a.messages(), (std::vector<std::string>{
                                "'getline' is not in the profile 'posix2001': it belongs to posix2008, header "
                                "<stdio.h>",
                                "'abs' is used without its header: <stdlib.h> declares it for ansi"}));
}

TEST(CheckerStandards, EveryProfileAdmitsItsNamesAndNoOthers)
{
    struct Case {
        const char *profile, *inside, *outside, *message;
    } cases[] = {
        {"ansi", "printf", "btowc", "it belongs to c95, header <wchar.h>"},
        {"c95", "btowc", "snprintf", "it belongs to c99, header <stdio.h>"},
        {"c99", "snprintf", "timespec_get", "it belongs to c11, header <time.h>"},
        {"c11", "timespec_get", "strfromd", "it belongs to c23, header <stdlib.h>"},
        {"c17", "timespec_get", "strfromd", "it belongs to c23, header <stdlib.h>"},
        {"c23", "strfromd", "fork", "it belongs to posix, header <unistd.h>"},
        {"posix", "fork", "nanosleep", "it belongs to posix1993, header <time.h>"},
        {"posix2001", "setenv", "getline", "it belongs to posix2008, header <stdio.h>"},
        {"posix2008", "getline", "reallocarray", "it belongs to posix2024, header <stdlib.h>"},
        {"posix2017", "getline", "reallocarray", "it belongs to posix2024, header <stdlib.h>"},
        {"posix2024", "reallocarray", "posix_openpt", "it belongs to xsi2001, header <stdlib.h>"},
        {"xpg4", "memccpy", "pread", "it belongs to unix98 (X/Open), header <unistd.h>, and to the base from posix2008"},
        {"unix95", "strdup", "pread", "it belongs to unix98 (X/Open), header <unistd.h>, and to the base from posix2008"},
        {"unix98", "pread", "posix_openpt", "it belongs to xsi2001, header <stdlib.h>"},
        {"xsi2001", "posix_openpt", "ffsll", "it belongs to xsi2008, header <strings.h>"},
        {"xsi2008", "ffsll", "ffsl", "it belongs to xsi2024, header <strings.h>"},
        {"xsi2017", "ffsll", "ffsl", "it belongs to xsi2024, header <strings.h>"},
        {"xsi2024", "ffsl", "getpagesize", "it belongs to platform, header <unistd.h>"},
        // Earlier in X/Open than in the base: both are named.
        {"posix2001", "fork", "strdup", "it belongs to unix95 (X/Open), header <string.h>, and to the base from posix2008"},
    };
    Area a;
    for (const Case &c : cases) {
        a.put("a.c", std::string("#define _GNU_SOURCE\n#include <stdio.h>\n#include <stdlib.h>\n#include <string.h>\n"
                                 "#include <strings.h>\n#include <time.h>\n#include <unistd.h>\n#include <wchar.h>\n"
                                 "void f(void) { (void)") + c.inside + "; (void)" + c.outside + "; }\n");
        a.editions({"-w", std::string("-Y") + c.profile}, 1);
        EXPECT_EQ(a.messages(), (std::vector<std::string>{std::string("'") + c.outside + "' is not in the profile '" +
                                                          c.profile + "': " + c.message}))
            << c.profile;
    }
}

// The installed lists: a name a later standard of the profile withdrew is
// outside it, naming who withdrew it; profiles before the withdrawal keep it.
TEST(CheckerStandards, AWithdrawnNameIsOutsideTheProfilesThatWithdrewIt)
{
    struct Case {
        const char *profile, *header, *name, *message; // message: "" for inside
    } cases[] = {
        {"c99", "stdio.h", "gets", ""},
        {"c11", "stdio.h", "gets", "c11 withdrew it (it belongs to ansi, header <stdio.h>)"},
        {"posix2008", "stdio.h", "gets", ""},
        {"posix2024", "stdio.h", "gets", "c11 withdrew it (it belongs to ansi, header <stdio.h>)"},
        {"unix98", "unistd.h", "usleep", ""},
        {"xsi2008", "unistd.h", "usleep", "xsi2008 withdrew it (it belongs to unix95, header <unistd.h>)"},
        {"xsi2024", "strings.h", "bzero", "xsi2008 withdrew it (it belongs to unix95, header <strings.h>)"},
        {"xsi2001", "unistd.h", "getpagesize", "xsi2001 withdrew it (it belongs to unix95, header <unistd.h>)"},
        // By hand, as the libcs predate POSIX.1-2024.
        {"posix2017", "utime.h", "utime", ""},
        {"posix2024", "utime.h", "utime", "posix2024 withdrew it (it belongs to posix, header <utime.h>)"},
        {"xsi2024", "setjmp.h", "_setjmp", "xsi2024 withdrew it (it belongs to unix95, header <setjmp.h>)"},
    };
    Area a;
    for (const Case &c : cases) {
        // The platform's defaults declare them all (_GNU_SOURCE would hide gets).
        a.put("a.c", std::string("#include <") + c.header + ">\nvoid f(void) { (void)" + c.name + "; }\n");
        bool outside = *c.message != '\0';
        a.apis(false, {"-w", std::string("-Y") + c.profile}, outside ? 1 : 0);
        std::vector<std::string> want;
        if (outside)
            want.push_back(std::string("'") + c.name + "' is not in the profile '" + c.profile + "': " + c.message);
        EXPECT_EQ(a.messages(), want) << c.profile;
    }
    // A header withdrawn with all its names is an error at its #include;
    // one that keeps names (<stdio.h> without gets) is none.
    const char *header = "header <utime.h> is not in the profile 'posix2024': posix2024 withdrew it (it belongs to posix)";
    a.put("a.c", "#include <utime.h>\n#include <stdio.h>\n");
    a.apis(false, {"-w", "-Yposix2024"}, 1);
    EXPECT_NE(a.err.find(header), std::string::npos) << a.err;
    EXPECT_EQ(a.err.find("header <stdio.h>"), std::string::npos) << a.err;
    a.apis(false, {"-w", "-Yposix2017"}, 0);
    EXPECT_EQ(a.err, "");
}
