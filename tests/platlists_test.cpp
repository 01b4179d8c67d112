// The platform lists and the rule that makes them: of reserved and public
// names alike, a list holds a name in a header exactly when the platform's
// own compiler, given a unit that includes only that header, knows it; the
// reserved names kept are those a program can use.
#include "collect.h"
#include "run_child.h"
#include "settings.h"
#include "standards.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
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

// Where deps.sh --data unpacks Zig's package, or ZIG_PACKAGE.
const char *kZig()
{
    const char *d = std::getenv("ZIG_PACKAGE");
    return d != nullptr && *d != '\0' ? d : "/usr/local/share/zig-linux-x64-0.11.0";
}

} // namespace

TEST(Platlists, EachListHoldsWhatItsCompilerSeesInTheHeader)
{
    // With other installed headers than the lists were made from, the
    // compilers may rightly disagree.
    ChildResult check = runChild({PLATLISTS_BIN, "--check", kSource + "/tools/stdlists/platforms",
                                  kSource + "/tools/stdlists/standards", kSource + "/data/platforms", "glibc",
                                  "musl", "windows"});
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
    // macOS's and WASI's, where deps.sh --data installed them, to clang
    // with their headers (WASI's with every emulation asked for: the list
    // has what they need).
    std::string clang = onPath("clang-14"), zig = kZig(), inc = zig + "/lib/libc/include/";
    ChildResult res = runChild({clang, "-print-resource-dir"});
    std::string resource = res.out.substr(0, res.out.find('\n')) + "/include";
    struct Probe2 {
        const char *header, *name;
    } versioned[] = {
        {"unistd.h", "fork"},     {"unistd.h", "getpid"},      {"time.h", "clock_gettime"},
        {"stdio.h", "fmemopen"},  {"sys/mman.h", "mmap"},      {"sys/mman.h", "memfd_create"},
        {"signal.h", "SIGINT"},   {"sys/random.h", "getentropy"}, {"unistd.h", "getentropy"},
        {"time.h", "clock"},      {"string.h", "strlcpy"},     {"sys/wait.h", "waitpid"},
    };
    struct Clang {
        const char *name;
        bool present;
        std::vector<std::string> options;
    } clangs[] = {
        {"macos", fs::exists(inc + "any-macos-any/stdio.h"),
         {"-target", "x86_64-apple-macos13", "-nostdlibinc", "-isystem", resource, "-isystem",
          inc + "x86_64-macos.13-none", "-isystem", inc + "any-macos.13-any", "-isystem", inc + "any-macos-any"}},
        {"wasi", fs::exists("/usr/include/wasm32-wasi/stdio.h"),
         {"--target=wasm32-wasi", "-nostdlibinc", "-isystem", resource, "-isystem", "/usr/include/wasm32-wasi",
          "-D_GNU_SOURCE", "-D_WASI_EMULATED_MMAN", "-D_WASI_EMULATED_SIGNAL", "-D_WASI_EMULATED_PROCESS_CLOCKS",
          "-D_WASI_EMULATED_GETPID"}},
    };
    for (const Clang &c : clangs) {
        if (!c.present || clang.empty())
            continue;
        PlatformList list;
        ASSERT_EQ(loadPlatformFile(kSource + "/data/platforms/" + c.name + ".plat", list), "");
        for (const Probe2 &probe : versioned) {
            bool knows = compilerKnows(clang, c.options, area.dir, probe.header, probe.name);
            EXPECT_EQ(platformHas(list, probe.header, probe.name) == PLATFORM_HAS, knows)
                << c.name << ".plat <" << probe.header << "> " << probe.name << ": clang"
                << (knows ? " knows it" : " does not know it");
        }
    }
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

namespace {

// The file's lines, split into words, without comments and blank lines.
std::vector<std::vector<std::string>> tableLines(const std::string &path)
{
    std::ifstream in(path);
    std::vector<std::vector<std::string>> out;
    for (std::string line; std::getline(in, line);) {
        std::istringstream s(line);
        std::vector<std::string> w;
        for (std::string word; s >> word;)
            w.push_back(word);
        if (!w.empty() && w[0][0] != '#')
            out.push_back(w);
    }
    return out;
}

// Line n (1-based) of path, or "" when it cannot be read.
std::string lineOf(const std::string &path, int n)
{
    std::ifstream in(path);
    std::string line;
    for (int i = 0; i < n && std::getline(in, line);)
        ++i;
    return in ? line : "";
}

// What the abilists file of Zig's package says of x86_64-linux-gnu: symbol
// -> (library, version) of every function it lists there. The file: the
// libraries, the versions (major, minor, patch), the targets, each a count
// and then the entries; then the functions, each a name, and for each of its
// inclusions a 32-bit set of targets (the top bit: its last), the library and
// versions (the top bit: the last). Empty when the file is not there.
std::map<std::string, std::vector<std::pair<std::string, std::string>>> abilists(const std::string &path)
{
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> out;
    std::string d = slurp(path);
    size_t i = 0;
    auto byte = [&]() -> unsigned { return i < d.size() ? static_cast<unsigned char>(d[i++]) : 0u; };
    auto text = [&] {
        size_t end = d.find('\0', i);
        std::string t = d.substr(i, end - i);
        i = end == std::string::npos ? d.size() : end + 1;
        return t;
    };
    if (d.empty())
        return out;
    std::vector<std::string> libs, versions, targets;
    for (unsigned n = byte(); n > 0; --n)
        libs.push_back(text());
    for (unsigned n = byte(); n > 0; --n) {
        unsigned major = byte(), minor = byte(), patch = byte();
        versions.push_back(std::to_string(major) + "." + std::to_string(minor) +
                           (patch != 0 ? "." + std::to_string(patch) : ""));
    }
    for (unsigned n = byte(); n > 0; --n)
        targets.push_back(text());
    size_t x = std::find(targets.begin(), targets.end(), "x86_64-linux-gnu") - targets.begin();
    unsigned inclusions = byte();
    inclusions |= byte() << 8;
    for (unsigned k = 0; k < inclusions && i < d.size();) {
        std::string name = text();
        for (bool last = false; !last && i < d.size();) {
            uint32_t set = byte();
            for (int shift = 8; shift < 32; shift += 8)
                set |= static_cast<uint32_t>(byte()) << shift;
            last = (set & 0x80000000u) != 0;
            unsigned lib = byte();
            for (unsigned v = 0; (v & 0x80u) == 0;) {
                v = byte();
                if (x < 31 && ((set >> x) & 1u) != 0 && lib < libs.size() && (v & 0x7fu) < versions.size())
                    out[name].emplace_back(libs[lib], versions[v & 0x7fu]);
            }
            ++k;
        }
    }
    return out;
}

} // namespace

// Every line of the verification list agrees with the lists: the macOS
// version that introduced a function, what WASI declares and what needs an
// emulation macro, the glibc release that first exported a function and
// the one from which libc alone has it. Where the sources are installed,
// each line's source says what the line says.
TEST(Platlists, TheVersionsAgreeWithTheVerificationList)
{
    PlatformList macos, wasi, glibc;
    ASSERT_EQ(loadPlatformFile(kSource + "/data/platforms/macos.plat", macos), "");
    ASSERT_EQ(loadPlatformFile(kSource + "/data/platforms/wasi.plat", wasi), "");
    ASSERT_EQ(loadPlatformFile(kSource + "/data/platforms/glibc.plat", glibc), "");
    auto sees = [](const PlatformList &l, const std::string &header, const std::string &name) {
        return platformHas(l, header, name) == PLATFORM_HAS;
    };
    auto get = [](const std::unordered_map<std::string, std::string> &m, const std::string &k) {
        auto it = m.find(k);
        return it == m.end() ? std::string("none") : it->second;
    };
    std::map<std::string, int> counts;
    std::string macosHeaders = std::string(kZig()) + "/lib/libc/include/";
    bool sdk = fs::exists(macosHeaders + "any-macos-any/stdio.h"), wasiHeaders = fs::exists("/usr/include/wasm32-wasi/stdio.h");
    std::map<std::string, std::string> dumps; // library -> what objdump -T shows of it
    // Zig's abilists, up to glibc 2.34, agree where they list the name and
    // (for "libc") the library.
    auto abi = abilists(std::string(kZig()) + "/lib/libc/glibc/abilists");
    int crossChecked = 0;
    for (const auto &w : tableLines(kSource + "/tools/stdlists/platform-verification")) {
        ASSERT_GE(w.size(), 4u) << w[0];
        const std::string &kind = w[0], &name = w[1], &value = w[2], &source = w.back();
        ++counts[kind];
        std::string file = source.substr(0, source.find(':')), rest = source.substr(source.find(':') + 1);
        if (kind == "macos") {
            EXPECT_EQ(get(macos.since, name), value) << name << " (" << source << ")";
            if (sdk) {
                std::string text = lineOf(macosHeaders + file, std::stoi(rest)), underscored = value;
                std::replace(underscored.begin(), underscored.end(), '.', '_');
                EXPECT_TRUE(text.find(name) != std::string::npos &&
                            (text.find("(" + value + ")") != std::string::npos ||
                             text.find("(" + value + "))") != std::string::npos ||
                             text.find("__MAC_" + underscored) != std::string::npos))
                    << source << ": " << text;
            }
        } else if (kind == "wasi") {
            std::string header = file;
            if (value == "yes") {
                EXPECT_TRUE(sees(wasi, header, name) && get(wasi.needs, name) == "none") << name << " in " << header;
            } else if (value == "no") {
                EXPECT_FALSE(sees(wasi, header, name)) << name << " in " << header;
            } else {
                EXPECT_TRUE(sees(wasi, header, name)) << name << " in " << header;
                EXPECT_EQ(get(wasi.needs, name), value) << name << " in " << header;
            }
            if (wasiHeaders) {
                EXPECT_NE(lineOf("/usr/include/wasm32-wasi/" + file, std::stoi(rest)).find(name), std::string::npos)
                    << source;
            }
        } else if (kind == "glibc" || kind == "libc") {
            EXPECT_EQ(kind == "glibc" ? get(glibc.since, name) : get(glibc.libcFrom, name), value)
                << name << " (" << source << ")";
            if (kind == "libc") {
                EXPECT_EQ(get(glibc.library, name), w[3]) << name;
            }
            auto a = abi.find(name);
            if (a != abi.end()) {
                std::string first, inLibc, other;
                for (const auto &[lib, ver] : a->second) {
                    if (first.empty() || compareVersions(ver, first) < 0)
                        first = ver;
                    if (lib == "c" && (inLibc.empty() || compareVersions(ver, inLibc) < 0))
                        inLibc = ver;
                    if (lib != "c")
                        other = "lib" + lib;
                }
                if (kind == "glibc" || !other.empty()) {
                    EXPECT_EQ(kind == "glibc" ? first : inLibc, value) << name << " in the abilists";
                    if (kind == "libc") {
                        EXPECT_EQ(other, w[3]) << name << " in the abilists";
                    }
                    ++crossChecked;
                }
            }
            // The node is the library's, as objdump shows it.
            std::string &dump = dumps[file];
            if (dump.empty()) {
                ChildResult lib = runChild({onPath("gcc"), "-print-file-name=" + file});
                dump = runChild({onPath("objdump"), "-T", lib.out.substr(0, lib.out.find('\n'))}).out;
            }
            std::string nodes;
            std::istringstream s(dump);
            for (std::string l; std::getline(s, l);)
                if (l.size() > name.size() && l.compare(l.size() - name.size() - 1, name.size() + 1, " " + name) == 0)
                    nodes += l + "\n";
            EXPECT_TRUE(nodes.find(" " + rest + " ") != std::string::npos || nodes.find("(" + rest + ")") != std::string::npos)
                << source << ":\n" << nodes;
        } else {
            ADD_FAILURE() << "unknown kind " << kind;
        }
    }
    EXPECT_GE(counts["macos"], 100);
    EXPECT_GE(counts["wasi"], 50);
    EXPECT_GE(counts["glibc"], 100);
    if (!abi.empty()) {
        EXPECT_GE(crossChecked, 100);
    }
}
