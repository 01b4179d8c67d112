// The translator's handle: one database read once and used for many
// translations, from files and from memory, handles apart in one process,
// and a fault that ends one translation and not the handle.
#include "qvtrans_test_util.h"

using namespace qvtrans;
using qvt_test::temp_dir;

namespace {

// A database from a catalogue of two entries; name is its first entry's.
std::string make_db(const temp_dir &dir, const std::string &name, const std::string &message)
{
    std::string cat = dir / (name + ".cat"), db = dir / (name + ".db");
    qvt_test::write_all(cat, "entry " + name + "\n    param identifier w\n    message \"" + message +
                                 "\"\nentry other\n    properties SYNTAX\n    message \"other\"\n");
    std::string cmd = std::string(QV_BIN) + "/qvdbgen '" + cat + "' '" + db + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return db;
}

void load(Translator &t, const std::string &db)
{
    FILE *f = std::fopen(db.c_str(), "r");
    ASSERT_NE(f, nullptr);
    load_database(t, f, db.c_str());
}

// The output of one translation of text, from memory or from a file.
struct output {
    int status;
    std::string text;
};

output from_text(Translator &t, const std::string &text)
{
    FILE *out = std::tmpfile();
    int status = translate_text(t, text.data(), text.size(), out);
    std::rewind(out);
    std::string s;
    for (int c; (c = std::fgetc(out)) != EOF;)
        s.push_back(static_cast<char>(c));
    std::fclose(out);
    return {status, s};
}

output from_file(Translator &t, const std::string &text)
{
    FILE *in = qvt_test::stream_of(text);
    FILE *out = std::tmpfile();
    int status = translate_file(t, in, "in", out);
    std::fclose(in);
    std::rewind(out);
    std::string s;
    for (int c; (c = std::fgetc(out)) != EOF;)
        s.push_back(static_cast<char>(c));
    std::fclose(out);
    return {status, s};
}

TEST(QvtransTranslator, ADatabaseReadOnceServesManyTranslationsFromFilesAndMemory)
{
    temp_dir dir;
    qvt_test::write_all(dir / "s.c", "int a;\nint b;\n");
    std::string db = make_db(dir, "first", "one {w}");
    Translator t;
    load(t, db);
    std::string stream = "text\n@1 " + (dir / "s.c") + "@ 2 @ 0 4 0 x@\n@0 @ 0 @ 0 0 1\n";
    for (std::string second : {"b", "c", "d"}) {
        std::string expected = "text\n@" + (dir / "s.c") + "\x01" "Error\x01" "first\x01" "2\x01int !!!!" +
                               second + ";\x01\x01\x01one x\n"
                               "@\x01Warning\x01other\x01\x01\x01\x01Syntax\x01other\n";
        output m = from_text(t, stream), f = from_file(t, stream);
        EXPECT_EQ(m.status, 1);
        EXPECT_EQ(m.text, expected);
        EXPECT_EQ(f.status, 1);
        EXPECT_EQ(f.text, expected);
        // The source changes between translations: its lines are read anew.
        qvt_test::write_all(dir / "s.c", "int a;\nint " + std::string(1, static_cast<char>(second[0] + 1)) + ";\n");
    }
    EXPECT_EQ(from_text(t, "@0 @ 0 @ 0 0 1\n").status, 0);
    EXPECT_EQ(from_text(t, "").text, "");
}

TEST(QvtransTranslator, TwoHandlesKeepTheirOwnDatabases)
{
    temp_dir dir;
    Translator a, b;
    load(a, make_db(dir, "first", "one {w}"));
    load(b, make_db(dir, "second", "two {w}"));
    std::string stream = "@0 @ 0 @ 0 0 0 x@\n";
    EXPECT_EQ(from_text(a, stream).text, "@\x01Warning\x01" "first\x01\x01\x01\x01\x01one x\n");
    EXPECT_EQ(from_text(b, stream).text, "@\x01Warning\x01second\x01\x01\x01\x01\x01two x\n");
    // Loaded anew, a handle forgets what it showed of the entries before.
    load(a, make_db(dir, "third", "three {w}"));
    EXPECT_EQ(from_text(a, stream).text, "@\x01Warning\x01third\x01\x01\x01\x01\x01three x\n");
    EXPECT_EQ(from_text(b, stream).text, "@\x01Warning\x01second\x01\x01\x01\x01\x01two x\n");
}

TEST(QvtransTranslator, AFaultEndsTheTranslationAndNotTheHandle)
{
    temp_dir dir;
    std::string db = make_db(dir, "first", "one {w}");
    Translator t;
    // No database yet; then a damaged one, which leaves none.
    const struct {
        std::string db, message;
    } bad[] = {
        {"", "No database loaded"},
        {dir / "empty.db", "Database file ends where a number was expected"},
    };
    for (const auto &b : bad) {
        if (!b.db.empty()) {
            qvt_test::write_all(b.db, "");
            FILE *f = std::fopen(b.db.c_str(), "r");
            try {
                load_database(t, f, b.db.c_str());
                ADD_FAILURE() << "no fault";
            } catch (const Fault &f) {
                EXPECT_EQ(f.message, b.message);
            }
        }
        try {
            from_text(t, "@0 @ 0 @ 0 0 0 x@\n");
            ADD_FAILURE() << "no fault";
        } catch (const Fault &f) {
            EXPECT_EQ(f.message, "No database loaded");
        }
    }
    load(t, db);
    // What came before the fault is written; the next translation starts clean.
    FILE *out = std::tmpfile();
    std::string stream = "@0 @ 0 @ 0 0 0 x@\n@0 @ 0 @ 0 0 9\n";
    try {
        translate_text(t, stream.data(), stream.size(), out);
        ADD_FAILURE() << "no fault";
    } catch (const Fault &f) {
        EXPECT_EQ(f.message, "ENTRY index too large");
    }
    EXPECT_FALSE(t.write_failed);
    std::rewind(out);
    char line[100] = {};
    ASSERT_NE(std::fgets(line, sizeof line, out), nullptr);
    EXPECT_STREQ(line, "@\x01Warning\x01" "first\x01\x01\x01\x01\x01one x\n");
    std::fclose(out);
    EXPECT_EQ(from_text(t, "@0 @ 0 @ 0 0 0 y@\n").text, "@\x01Warning\x01" "first\x01\x01\x01\x01\x01one y\n");
    // Output that cannot be written is a fault the handle says was one.
    out = std::fopen("/dev/full", "w");
    ASSERT_NE(out, nullptr);
    try {
        translate_text(t, stream.data(), 18, out);
        ADD_FAILURE() << "no fault";
    } catch (const Fault &f) {
        EXPECT_EQ(f.message.compare(0, 21, "Cannot write output: "), 0) << f.message;
    }
    EXPECT_TRUE(t.write_failed);
    std::fclose(out);
}

} // namespace
