// The platform lists and the rule that makes them: of reserved and public
// names alike, a list holds a name in a header exactly when the platform's
// own compiler, given a unit that includes only that header, knows it; the
// reserved names kept are those a program can use.
#include "collect.h"
#include "run_child.h"
#include "standards.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kSource = std::string(QV_TEST_SRC) + "/..";

struct Area {
    fs::path dir;
    Area()
    {
        std::string tmpl = (fs::temp_directory_path() / "platlistsXXXXXX").string();
        std::vector<char> d(tmpl.begin(), tmpl.end());
        d.push_back('\0');
        dir = mkdtemp(d.data());
    }
    ~Area() { fs::remove_all(dir); }
};

// The program's path on PATH, or "".
std::string onPath(const std::string &program)
{
    ChildResult r = runChild({"/bin/sh", "-c", "command -v " + program});
    std::string path = r.out.substr(0, r.out.find('\n'));
    return r.status == 0 && !path.empty() && path[0] == '/' ? path : "";
}

// Whether compiler, given "#include <header>", compiles use, an expression
// (a macro, function, variable or enumerator by its name): what a program
// that uses the name needs of the header.
bool compilerKnows(const std::string &compiler, const std::vector<std::string> &options, const fs::path &dir,
                   const std::string &header, const std::string &use)
{
    fs::path probe = dir / "probe.c";
    std::ofstream(probe) << "#include <" << header << ">\nvoid qv_probe(void) { (void)(" << use << "); }\n";
    std::vector<std::string> argv = {compiler, "-fsyntax-only", "-w"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(probe.string());
    return runChild(argv).status == 0;
}

} // namespace

TEST(Platlists, EachListHoldsWhatItsCompilerSeesInTheHeader)
{
    // With other installed headers than the lists were made from, the
    // compilers may rightly disagree.
    ChildResult check = runChild({PLATLISTS_BIN, "--check", kSource + "/tools/stdlists/platforms",
                                  kSource + "/tools/stdlists/standards", kSource + "/data/platforms"});
    if (check.status == 77)
        GTEST_SKIP() << check.err;
    struct Platform {
        const char *name, *compiler;
        std::vector<std::string> options; // the feature macros of tools/stdlists/platforms
    } platforms[] = {
        {"glibc", "gcc", {"-D_GNU_SOURCE"}},
        {"musl", "musl-gcc", {"-D_GNU_SOURCE"}},
        {"windows", "x86_64-w64-mingw32-gcc", {"-D_UCRT"}},
    };
    // Reserved names of each kind the lists keep, beside public ones, where
    // the platforms agree and where they differ.
    struct Probe {
        const char *header, *name;
        const char *use = nullptr; // how a program uses it, when not by its name alone
    } probes[] = {
        {"paths.h", "_PATH_BSHELL"},
        {"paths.h", "_PATH_DEVNULL"},
        {"paths.h", "_PATH_TTY"},
        {"paths.h", "_PATH_CSHELL"},
        {"errno.h", "__errno_location"},
        {"errno.h", "_errno"},
        {"errno.h", "EAGAIN"},
        {"ctype.h", "__ctype_b_loc"},
        {"langinfo.h", "_NL_TIME_FIRST_WEEKDAY"},
        {"langinfo.h", "CODESET"},
        {"stdio.h", "_IOFBF"},
        {"stdio.h", "__uflow"},
        {"stdio.h", "_fileno"},
        {"fcntl.h", "_O_BINARY"},
        {"fcntl.h", "O_RDONLY"},
        {"io.h", "_open"},
        {"sys/stat.h", "_S_IFDIR"},
        {"stdlib.h", "_MAX_PATH"},
        {"stdlib.h", "realpath"},
        {"signal.h", "__libc_current_sigrtmin"},
        {"assert.h", "__assert_fail"},
        {"pthread.h", "_pthread_cleanup_push"},
        {"sys/ioctl.h", "_IOR", "_IOR('q', 1, int)"},
        {"sys/stat.h", "_stat", "sizeof(struct _stat)"},
        {"sys/stat.h", "_fstat"},
    };
    Area area;
    int ran = 0;
    for (const Platform &p : platforms) {
        std::string compiler = onPath(p.compiler);
        if (compiler.empty()) {
            ADD_FAILURE() << p.compiler << " is not installed (deps.sh installs it)";
            continue;
        }
        PlatformList list;
        ASSERT_EQ(loadPlatformFile(kSource + "/data/platforms/" + p.name + ".plat", list), "");
        for (const Probe &probe : probes) {
            bool knows = compilerKnows(compiler, p.options, area.dir, probe.header, probe.use ? probe.use : probe.name);
            EXPECT_EQ(platformHas(list, probe.header, probe.name) == PLATFORM_HAS, knows)
                << p.name << ".plat <" << probe.header << "> " << probe.name << ": " << p.compiler
                << (knows ? " knows it" : " does not know it");
        }
        ++ran;
    }
    EXPECT_EQ(ran, 3);
    // What a program built on glibc and musl uses of them.
    for (const char *libc : {"glibc", "musl"}) {
        PlatformList list;
        ASSERT_EQ(loadPlatformFile(kSource + "/data/platforms/" + libc + ".plat", list), "");
        for (const char *name : {"_PATH_BSHELL", "_PATH_DEVNULL", "_PATH_TTY"})
            EXPECT_EQ(platformHas(list, "paths.h", name), PLATFORM_HAS) << libc << " " << name;
        EXPECT_EQ(platformHas(list, "errno.h", "__errno_location"), PLATFORM_HAS) << libc;
    }
}

TEST(Platlists, ReservedNamesAreKeptWhereAProgramCanUseThem)
{
    struct Case {
        const char *name;
        ReservedKind kind;
        bool machinery, kept;
    } cases[] = {
        // The library's entry points, however spelled.
        {"__errno_location", ReservedKind::Entry, false, true},
        {"_open", ReservedKind::Entry, false, true},
        // The extensions spelled with one underscore.
        {"_PATH_BSHELL", ReservedKind::Macro, false, true},
        {"_IOR", ReservedKind::Macro, false, true},
        {"_NL_TIME_FIRST_WEEKDAY", ReservedKind::Other, false, true},
        {"_finddata_t", ReservedKind::Other, false, true},
        // The headers' switches, which they test.
        {"_STDIO_H", ReservedKind::Macro, true, false},
        {"_DEFAULT_SOURCE", ReservedKind::Macro, true, false},
        // Helpers with two underscores that are no entry point.
        {"__THROW", ReservedKind::Macro, false, false},
        {"__glibc_unlikely", ReservedKind::Macro, false, false},
        {"__bswap_32", ReservedKind::Other, false, false},
        {"__pad0", ReservedKind::Member, false, false},
        {"_IO_read_ptr", ReservedKind::Member, false, false},
        // Public names are no reserved ones; non-names are nothing.
        {"printf", ReservedKind::Entry, false, false},
        {"struct (unnamed)", ReservedKind::Other, false, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(platformReserved(c.name, c.kind, c.machinery), c.kept) << c.name;
}
