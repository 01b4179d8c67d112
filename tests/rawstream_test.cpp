// The checker's findings as records: the raw stream they make, translated
// in the checker's process, gives what the translator's program gives for
// the same stream, and the translator's faults are told as it tells them.
#include "rawstream.h"
#include "tchk_entries.h"

#include "run_child.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string database = std::string(QV_ROOT) + "/lin_i386/env/tchk.db";

// The constructor makes the directory and the destructor removes it with all it holds, so paths
// from put() are good only while the Scratch lives.
struct Scratch {
    fs::path dir;
    Scratch()
    {
        // mkdtemp writes the chosen name over the X's, so it needs a buffer it may change and not
        // a literal.
        std::string tmpl = (fs::temp_directory_path() / "rawstreamXXXXXX").string();
        dir = mkdtemp(tmpl.data());
    }
    ~Scratch() { fs::remove_all(dir); }
    std::string put(const std::string &name, const std::string &text)
    {
        // The unnamed stream closes at the end of this statement, so the text is on disk before
        // the path is returned. Putting a name again replaces its former content.
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    }
};

// What translate wrote to standard error, sent to the file err, and its answer.
struct Translated {
    int status;
    std::string err;
};

// Points descriptor 2 itself at the file err while translate runs, then puts the old one back from
// its duplicate. The tests can so compare the bytes with those a separate process writes.
Translated translateTo(const std::vector<Finding> &findings, FindingsTranslator &tr, const std::string &db,
                       const std::string &err)
{
    // Text still buffered from before must go to the old target, or it would land in err.
    std::fflush(stderr);
    int saved = dup(2);
    int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 2);
    close(fd);
    int status = translate(findings, tr, db);
    // Flushed while descriptor 2 is still the file, so that buffered records do not end up on the
    // restored standard error.
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    // /dev/full is not read back, as reading it gives zero bytes without end.
    return {status, err == "/dev/full" ? "" : slurp(err)};
}

Finding finding(bool error, const std::string &file, unsigned line, unsigned column, int entry,
                std::vector<FindingParam> params)
{
    Finding f;
    f.error = error;
    f.file = file;
    f.line = line;
    f.column = column;
    f.entry = entry;
    f.params = std::move(params);
    return f;
}

TEST(RawStream, RecordsInTheCheckerAreThoseOfTheTranslatorsProgram)
{
    Scratch s;
    std::string a = s.put("a.c", "#include \"absent.h\"\nint f(void) { return g(); }\r\nint x;\n");
    std::string odd = s.put("we@ird.c", "int y;\n");
    std::vector<Finding> findings = {
        finding(true, a, 1, 10, QVE_TCHK_HEADER_MISSING, {textParam("absent.h")}),
        finding(false, a, 2, 22, QVE_TCHK_IMPLICIT_FUNC, {textParam("g")}),
        // Past the line's end, in a line the file lacks, without a column.
        finding(false, a, 3, 40, QVE_TCHK_IMPLICIT_FUNC, {textParam("h")}),
        finding(false, a, 9, 1, QVE_TCHK_IMPLICIT_FUNC, {textParam("i")}),
        finding(false, a, 1, 0, QVE_TCHK_IMPLICIT_FUNC, {textParam("j")}),
        // No position; a name with "@"; texts with the stream's own bytes.
        finding(true, "", 0, 0, QVE_TCHK_LINK_UNDEFINED, {textParam("k")}),
        finding(true, odd, 1, 5, QVE_TCHK_LINK_TYPES,
                {textParam("y"), textParam("int @ 2"), textParam("long\nline\x01"), textParam("b.c"),
                 numberParam(12)}),
        finding(false, "gone.c", 4, 2, QVE_TCHK_LINK_MULTIPLE,
                {textParam("z"), textParam(std::string(3000, 'q')), numberParam(4294967295UL)}),
    };
    std::string raw = s.put("a.raw", rawStream(findings));
    ChildResult program = runChild({std::string(QV_BIN) + "/qvtrans", raw, database});
    ASSERT_EQ(program.status, 1) << program.err;
    FindingsTranslator tr;
    Translated in = translateTo(findings, tr, database, (s.dir / "err").string());
    EXPECT_EQ(in.status, 1);
    EXPECT_EQ(in.err, program.err);
    // Equal texts could both be cut short; this entry belongs to the seventh finding, so the
    // records went on past the awkward ones before it.
    EXPECT_NE(in.err.find("TCHK_LINK_TYPES"), std::string::npos);
    // The database is read once: a second translation uses what was loaded.
    EXPECT_EQ(tr.path, database);
    // Just the second finding, a warning, so the status falls to 0.
    std::vector<Finding> warnings(findings.begin() + 1, findings.begin() + 2);
    in = translateTo(warnings, tr, database, (s.dir / "err").string());
    EXPECT_EQ(in.status, 0);
    // The text after the first newline starts at the second record, and the length of in.err
    // leaves out the records that follow it.
    EXPECT_EQ(in.err, program.err.substr(program.err.find('\n') + 1, in.err.size()));
}

TEST(RawStream, AFaultOfTheTranslatorIsItsBannerAndStatus)
{
    Scratch s;
    std::string stars(65, '*');
    auto banner = [&](const std::string &message) {
        return "\n\n\n" + stars + "\n\n              ERROR:     " + message + "\n\n" + stars + "\n\n\n";
    };
    // A warning alone gives status 0, so a status of 1 below comes from the fault and not from the
    // finding.
    std::vector<Finding> one = {finding(false, "", 0, 0, QVE_TCHK_LINK_UNDEFINED, {textParam("k")})};
    FindingsTranslator tr;
    std::string err = (s.dir / "err").string();
    // A database that is not there, or is damaged; an entry it lacks.
    Translated r = translateTo(one, tr, (s.dir / "none.db").string(), err);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, banner("Cannot open database file " + (s.dir / "none.db").string()));
    std::string cut = s.put("cut.db", slurp(database).substr(0, 10));
    r = translateTo(one, tr, cut, err);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, banner("Database file is truncated: 11 items or bytes announced at byte 0"));
    // A failed load leaves no path behind, so the next call has to load its database.
    EXPECT_TRUE(tr.path.empty());
    std::vector<Finding> unknown = one;
    unknown.push_back(finding(false, "", 0, 0, 100000, {}));
    r = translateTo(unknown, tr, database, err);
    EXPECT_EQ(r.status, 1);
    // The first finding's record was written before the second, with its entry number of 100000,
    // raised the fault; the banner is then the very end of the output.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1),
              "@\x01Warning\x01TCHK_LINK_UNDEFINED\x01\x01\x01ISO[6.7]{ANSI[3.7]}\x01Portability\x01"
              "external 'k' is used but defined nowhere\n");
    EXPECT_EQ(r.err.substr(r.err.size() - banner("ENTRY index too large").size()),
              banner("ENTRY index too large"));
    // A database replaced in its place is loaded again.
    std::string copy = s.put("copy.db", slurp(database));
    ASSERT_EQ(translateTo(one, tr, copy, err).status, 0);
    // The path stays the same and only the content changes, so the fault shows that a matching
    // path is not enough to keep the loaded database.
    s.put("copy.db", "");
    r = translateTo(one, tr, copy, err);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, banner("Database file ends where a number was expected"));
}

TEST(RawStream, RecordsThatCannotBeWrittenAreTheWriteFailedBit)
{
    FindingsTranslator tr;
    std::vector<Finding> findings = {finding(false, "", 0, 0, QVE_TCHK_LINK_UNDEFINED, {textParam("k")})};
    for (bool error : {false, true}) {
        findings[0].error = error;
        Translated r = translateTo(findings, tr, database, "/dev/full");
        // The bit is added to the usual status: the warning gives 0 with the bit, the error 1 with
        // the bit. The second pass uses the same translator after its first failed write.
        EXPECT_EQ(r.status, (error ? 1 : 0) | TRANSLATE_WRITE_FAILED) << error;
    }
}

} // namespace
