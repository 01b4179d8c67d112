// The standard lists and the tool that makes them: the lists give the
// verification list's names the standard and header the standards' texts
// give them; the tool subtracts a standard's base, applies the corrections
// and refuses stale ones; its table and corrections reject bad lines.
#include "collect.h"
#include "run_child.h"
#include "standards.h"
#include "stdtable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kSource = std::string(QV_TEST_SRC) + "/..";

struct VerificationLine {
    std::string name, header, standard, source;
    int line;
};

std::vector<VerificationLine> readVerification(const std::string &path)
{
    std::vector<VerificationLine> out;
    std::ifstream in(path);
    std::string text;
    for (int n = 1; std::getline(in, text); ++n) {
        std::istringstream s(text);
        VerificationLine v;
        if (!(s >> v.name) || v.name[0] == '#')
            continue;
        s >> v.header >> v.standard;
        std::getline(s >> std::ws, v.source);
        v.line = n;
        out.push_back(v);
    }
    return out;
}

struct Area {
    fs::path dir;
    Area()
    {
        std::string tmpl = (fs::temp_directory_path() / "stdlistsXXXXXX").string();
        std::vector<char> d(tmpl.begin(), tmpl.end());
        d.push_back('\0');
        dir = mkdtemp(d.data());
    }
    ~Area() { fs::remove_all(dir); }
    std::string put(const std::string &name, const std::string &text) const
    {
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    }
};

} // namespace

TEST(Stdlists, TheListsAttributeTheVerificationListAsTheStandardsDo)
{
    StdTable table;
    ASSERT_EQ(readStdTable(kSource + "/tools/stdlists/standards", table), "");
    std::vector<VerificationLine> lines = readVerification(kSource + "/tools/stdlists/verification");
    ASSERT_GE(lines.size(), 300u);
    int agree = 0;
    std::ostringstream disagreements;
    for (const VerificationLine &v : lines) {
        const StdEntry *s = findStandard(table, v.standard);
        ASSERT_NE(s, nullptr) << "verification:" << v.line << ": unknown standard " << v.standard;
        ASSERT_FALSE(v.source.empty()) << "verification:" << v.line << ": no source";
        // Within the standard's profile, the earliest list naming it must be
        // the standard's own, under the header the standards give.
        std::vector<std::string> paths;
        for (const std::string &b : s->base)
            paths.push_back(kSource + "/data/profiles/" + b + ".std");
        paths.push_back(kSource + "/data/profiles/" + s->name + ".std");
        StandardSet set;
        ASSERT_EQ(loadStandardFiles(paths, set), "");
        std::string standard, header;
        attributeParts(set, v.name, v.header, {v.header}, standard, header);
        if (standard == v.standard && header == v.header)
            ++agree;
        else
            disagreements << "  verification:" << v.line << ": " << v.name << " <" << v.header << "> " << v.standard
                          << ", the lists say " << standard << " <" << header << ">\n";
    }
    std::cout << agree << " of " << lines.size() << " agree\n" << disagreements.str();
    EXPECT_GE(agree * 100, static_cast<int>(lines.size()) * 99) << disagreements.str();
}

// The verification list's names whose standard moved in POSIX.1-2008 or
// POSIX.1-2024 (tools/stdlists/moves) are where the standard put them, and
// the lists move no other of its names.
TEST(Stdlists, TheNamesTheStandardsMovedAreWhereTheyPutThem)
{
    StdTable table;
    ASSERT_EQ(readStdTable(kSource + "/tools/stdlists/standards", table), "");
    StandardSet set;
    ASSERT_EQ(loadStandards({kSource + "/data/profiles"}, set), "");
    auto profile = [&](const std::string &standard) {
        const StdEntry *s = findStandard(table, standard);
        std::vector<int> out;
        for (size_t i = 0; s != nullptr && i < set.standards.size(); ++i)
            if (set.standards[i].name == standard ||
                std::find(s->base.begin(), s->base.end(), set.standards[i].name) != s->base.end())
                out.push_back(static_cast<int>(i));
        return out;
    };
    auto family = [&](const std::string &standard) {
        for (const StandardList &l : set.standards)
            if (l.name == standard)
                return l.family;
        return FAMILY_OTHER;
    };
    // A move the lists make: into the 2008 or 2024 base for an X/Open name,
    // or taken away by a standard of those years.
    auto movedBy = [&](const VerificationLine &v, std::string &move) {
        if (family(v.standard) == FAMILY_XOPEN) {
            std::string base = baseStandard(set, v.name);
            if (base == "posix2008" || base == "posix2024") {
                move = "base";
                return base;
            }
        }
        for (const char *s : {"posix2008", "xsi2008", "posix2024", "xsi2024"}) {
            std::string by = profileWithdrew(set, profile(s), v.name);
            if (!by.empty()) {
                move = "withdrawn";
                return by;
            }
        }
        return std::string();
    };
    std::vector<VerificationLine> verification = readVerification(kSource + "/tools/stdlists/verification");
    std::vector<VerificationLine> moves = readVerification(kSource + "/tools/stdlists/moves");
    ASSERT_GE(moves.size(), 40u);
    std::set<std::string> declared;
    for (const VerificationLine &m : moves) {
        // readVerification takes the move as the first word of the source.
        std::string move = m.source.substr(0, m.source.find(' '));
        ASSERT_TRUE(move == "base" || move == "withdrawn") << "moves:" << m.line << ": " << move;
        ASSERT_NE(findStandard(table, m.standard), nullptr) << "moves:" << m.line;
        declared.insert(m.name + " " + m.header);
        std::vector<int> p = profile(m.standard);
        // The earlier line: the X/Open name the base took in, or a line of a
        // standard the withdrawing one builds on.
        auto earlier = [&](const VerificationLine &v) {
            if (move == "base")
                return family(v.standard) == FAMILY_XOPEN;
            for (int i : p)
                if (set.standards[static_cast<size_t>(i)].name == v.standard)
                    return v.standard != m.standard;
            return false;
        };
        bool inVerification = false;
        for (const VerificationLine &v : verification) {
            if (v.name != m.name || v.header != m.header || !earlier(v))
                continue;
            inVerification = true;
            std::string listed;
            EXPECT_EQ(movedBy(v, listed), m.standard) << "moves:" << m.line << ": " << m.name;
            EXPECT_EQ(listed, move) << "moves:" << m.line << ": " << m.name;
        }
        EXPECT_TRUE(inVerification) << "moves:" << m.line << ": " << m.name << " <" << m.header
                                    << "> has no earlier line in the verification list";
        if (move == "base") {
            // Within the standard's profile, no X/Open option in it.
            std::vector<std::string> paths;
            for (int i : p)
                paths.push_back(kSource + "/data/profiles/" + set.standards[static_cast<size_t>(i)].name + ".std");
            StandardSet own;
            ASSERT_EQ(loadStandardFiles(paths, own), "");
            std::string standard, header;
            attributeParts(own, m.name, m.header, {m.header}, standard, header);
            EXPECT_EQ(standard + " " + header, m.standard + " " + m.header) << "moves:" << m.line;
            EXPECT_TRUE(profileHas(set, p, m.name)) << "moves:" << m.line << ": " << m.name;
        } else {
            EXPECT_FALSE(profileHas(set, p, m.name)) << "moves:" << m.line << ": " << m.name;
            EXPECT_EQ(profileWithdrew(set, p, m.name), m.standard) << "moves:" << m.line << ": " << m.name;
        }
    }
    for (const VerificationLine &v : verification) {
        std::string move, by = movedBy(v, move);
        EXPECT_TRUE(by.empty() || declared.count(v.name + " " + v.header) != 0)
            << "verification:" << v.line << ": the lists make " << v.name << " <" << v.header << "> " << move
            << " in " << by << ", which tools/stdlists/moves does not say";
    }
}

TEST(Stdlists, EveryListLoadsAndOrdersItsStandardsByYearWithIsoCFirst)
{
    StdTable table;
    ASSERT_EQ(readStdTable(kSource + "/tools/stdlists/standards", table), "");
    StandardSet set;
    ASSERT_EQ(loadStandards({kSource + "/data/profiles"}, set), "");
    std::vector<std::string> order;
    for (const StandardList &l : set.standards)
        order.push_back(l.name);
    EXPECT_EQ(order, (std::vector<std::string>{"ansi", "posix", "xpg4", "posix1993", "unix95", "c95", "posix1995",
                                               "unix98", "c99", "posix2001", "xsi2001", "posix2008", "xsi2008",
                                               "c11", "c23", "posix2024", "xsi2024"}));
    // A name that joined the base later than the option is in both lists.
    auto has = [&](const std::string &name, const std::string &standard, const std::string &header) {
        for (const auto &e : set.names[name])
            if (set.standards[e.first].name == standard && e.second == header)
                return true;
        return false;
    };
    EXPECT_TRUE(has("strdup", "unix95", "string.h"));
    EXPECT_TRUE(has("strdup", "posix2008", "string.h"));
    EXPECT_TRUE(has("strdup", "c23", "string.h"));
    // The libcs' own names are in no list.
    for (const char *name : {"EADV", "SIGSTKFLT", "O_ASYNC", "d_type", "_CS_GNU_LIBC_VERSION", "AF_NETLINK", "_flags",
                             "RLIMIT_MEMLOCK", "RLIMIT_NPROC", "PRIO_MAX"})
        EXPECT_EQ(set.names.count(name), name == std::string("d_type") ? 1u : 0u) << name;
    EXPECT_TRUE(has("d_type", "posix2024", "dirent.h"));
}

TEST(Stdlists, PublicNamesLeaveOutTheImplementationsReservedOnes)
{
    struct Case {
        const char *name;
        bool isPublic;
    } cases[] = {
        {"printf", true},         {"FILE", true},           {"_POSIX_VERSION", true}, {"_SC_OPEN_MAX", true},
        {"_PC_NAME_MAX", true},   {"_CS_PATH", true},       {"_XOPEN_UNIX", true},    {"_IOFBF", true},
        {"_Exit", true},          {"_exit", true},          {"_tolower", true},       {"_POSIX_C_SOURCE", false},
        {"_XOPEN_SOURCE", false}, {"__GLIBC__", false},     {"__errno_location", false},
        {"_IO_FILE", false},      {"_flags", false},        {"_Noreturn", false},     {"", false},
        {"struct (unnamed)", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(publicName(c.name), c.isPublic) << c.name;
}

TEST(Stdlists, TheTableAndTheCorrectionsRejectBadLines)
{
    Area a;
    const std::string good = "glibc 2.36\nmusl 1.2.3\nstandard one\nyear 1990\ntitle One\n"
                             "standard two\nyear 2000\ntitle Two\nbase one\n";
    StdTable table;
    ASSERT_EQ(readStdTable(a.put("good", good), table), "");
    ASSERT_EQ(table.standards.size(), 2u);
    EXPECT_EQ(table.standards[1].base, std::vector<std::string>{"one"});
    struct Case {
        const char *text;
        const char *problem;
    } tables[] = {
        {"glibc 2.36\nmusl 1.2.3\nyear 1990\n", "'year' before the first standard"},
        {"glibc 2.36\nmusl 1.2.3\nstandard one\nyear x\n", "bad year"},
        {"glibc 2.36\nmusl 1.2.3\nstandard one\nyear 1990\ntitle T\nbase two\n", "base 'two' is not an earlier"},
        {"glibc 2.36\nmusl 1.2.3\nstandard one\nyear 1990\ntitle T\ncolour red\n", "unknown key 'colour'"},
        {"glibc 2.36\nmusl 1.2.3\nstandard one\nyear 1990\n", "has no year or title"},
        {"standard one\nyear 1990\ntitle T\n", "the glibc and musl versions are not given"},
    };
    for (const Case &c : tables) {
        StdTable t;
        EXPECT_NE(readStdTable(a.put("bad", c.text), t).find(c.problem), std::string::npos) << c.text;
    }
    EXPECT_NE(readStdTable((a.dir / "none").string(), table).find("cannot read"), std::string::npos);
    struct Case corrections[] = {
        {"move one stdio.h printf because\n", "is 'add', 'remove', 'withdraw' or 'keep', not 'move'"},
        {"add one stdio.h\n", "needs a standard, a header and a name"},
        {"add one stdio.h printf\n", "gives no reason"},
        {"add three stdio.h printf a reason\n", "unknown standard 'three'"},
    };
    for (const Case &c : corrections) {
        std::vector<Correction> out;
        EXPECT_NE(readCorrections(a.put("c", c.text), table, out).find(c.problem), std::string::npos) << c.text;
    }
    std::vector<Correction> out;
    ASSERT_EQ(readCorrections(a.put("c", "# comment\nremove two stdio.h x not so\nkeep two stdio.h y optional\n"
                                         "withdraw two stdio.h z gone\n"),
                              table, out),
              "");
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].kind, CORRECTION_REMOVE);
    EXPECT_EQ(out[0].reason, "not so");
    EXPECT_EQ(out[1].kind, CORRECTION_KEEP);
    EXPECT_EQ(out[2].kind, CORRECTION_WITHDRAW);
}

// The tool on a small table of two standards over <string.h>: the later one
// lists only what its base does not, a removal reaches the standards built
// on the one it names unless they add the name again, and a correction the
// headers have made stale fails the run.
TEST(Stdlists, TheToolSubtractsTheBaseAndAppliesTheCorrections)
{
    Area a;
    std::string versions = "glibc 2.36\nmusl 1.2.3\n";
    std::string table = a.put("standards", versions +
                                               "standard iso\nyear 1990\ntitle Iso\noptions -std=c89\n"
                                               "headers string.h\n"
                                               "standard base\nyear 2008\ntitle Base\nbase iso\n"
                                               "options -std=c99 -D_POSIX_C_SOURCE=200809L\n"
                                               "standard later\nyear 2024\ntitle Later\nbase iso base\n"
                                               "options -std=c99 -D_POSIX_C_SOURCE=200809L\n");
    std::string corrections = a.put("corrections", "remove iso string.h strcoll test: gone everywhere\n"
                                                   "remove base string.h strndup test: gone from base on\n"
                                                   "add later string.h strndup test: back in later\n"
                                                   "add later string.h strlcpy test: not in the libcs\n");
    fs::create_directory(a.dir / "out");
    std::string bin = STDLISTS_BIN;
    ChildResult r = runChild({bin, table, corrections, (a.dir / "out").string()});
    if (r.status == 1 && r.err.find("the lists are made from") != std::string::npos)
        GTEST_SKIP() << r.err;
    ASSERT_EQ(r.status, 0) << r.err;
    StandardSet set;
    ASSERT_EQ(loadStandards({(a.dir / "out").string()}, set), "");
    auto lists = [&](const std::string &name) {
        std::vector<std::string> out;
        for (const auto &e : set.names[name])
            out.push_back(set.standards[e.first].name + " " + e.second);
        return out;
    };
    EXPECT_EQ(lists("memcpy"), std::vector<std::string>{"iso string.h"});
    EXPECT_EQ(lists("strdup"), std::vector<std::string>{"base string.h"});
    EXPECT_EQ(lists("strcoll"), std::vector<std::string>{});
    EXPECT_EQ(lists("strndup"), std::vector<std::string>{"later string.h"});
    EXPECT_EQ(lists("strlcpy"), std::vector<std::string>{"later string.h"});
    // The lists remade are the lists written; a changed one is told.
    EXPECT_EQ(runChild({bin, "--check", table, corrections, (a.dir / "out").string()}).status, 0);
    std::ofstream(a.dir / "out" / "base.std", std::ios::app) << "\theader_extra\n";
    r = runChild({bin, "--check", table, corrections, (a.dir / "out").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("should not have \theader_extra"), std::string::npos) << r.err;

    // Stale corrections: what the libcs show anyway, what they do not show,
    // what a base lists already.
    std::string stale = a.put("stale", "add iso string.h memcpy test: shown anyway\n"
                                       "remove iso string.h no_such_name test: not shown\n"
                                       "add base string.h memcpy test: the base lists it\n");
    r = runChild({bin, table, stale, (a.dir / "out").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("stale:1: add iso string.h memcpy: the libcs show it there already"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("stale:2: remove iso string.h no_such_name: the libcs do not show it there under iso"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("stale:3: add base string.h memcpy: a base of base lists it there already"),
              std::string::npos)
        << r.err;
}

// Withdrawals: a name the base lists and a libc showed there, which neither
// libc shows under the later standard's options (gets under C11), is written
// as withdrawn; keep and withdraw corrections mend that, and stale ones fail.
TEST(Stdlists, WhatALaterStandardHidesIsWithdrawn)
{
    Area a;
    std::string table = a.put("standards", "glibc 2.36\nmusl 1.2.3\n"
                                           "standard iso\nyear 1990\ntitle Iso\noptions -std=c89\nheaders stdio.h\n"
                                           "standard iso11\nyear 2011\ntitle Iso11\nbase iso\noptions -std=c11\n");
    std::string bin = STDLISTS_BIN;
    auto run = [&](const std::string &corrections) {
        fs::remove_all(a.dir / "out");
        fs::create_directory(a.dir / "out");
        return runChild({bin, table, a.put("corrections", corrections), (a.dir / "out").string()});
    };
    ChildResult r = run("");
    if (r.status == 1 && r.err.find("the lists are made from") != std::string::npos)
        GTEST_SKIP() << r.err;
    ASSERT_EQ(r.status, 0) << r.err;
    StandardSet set;
    auto withdrawn = [&]() {
        EXPECT_EQ(loadStandards({(a.dir / "out").string()}, set), "");
        std::vector<std::string> out;
        for (const auto &[name, by] : set.withdrawn)
            for (const auto &w : by)
                out.push_back(set.standards[w.first].name + " " + w.second + " " + name);
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(withdrawn(), std::vector<std::string>{"iso11 stdio.h gets"});
    r = run("keep iso11 stdio.h gets test: kept\nwithdraw iso11 stdio.h tmpnam test: taken away\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(withdrawn(), std::vector<std::string>{"iso11 stdio.h tmpnam"});
    r = run("keep iso11 stdio.h puts test: never hidden\nwithdraw iso11 stdio.h gets test: hidden anyway\n"
            "withdraw iso11 stdio.h strlcpy test: never listed\n");
    EXPECT_EQ(r.status, 1);
    for (const char *problem : {"corrections:1: keep iso11 stdio.h puts: the libcs do not hide it there under iso11",
                                "corrections:2: withdraw iso11 stdio.h gets: it is withdrawn there already",
                                "corrections:3: withdraw iso11 stdio.h strlcpy: no base of iso11 lists it there"})
        EXPECT_NE(r.err.find(problem), std::string::npos) << r.err;
}
