// The line reader: pieces by the fgets rule under each setting, across the
// block's refills, with NUL bytes, CR line ends and read errors.
#include "common/line_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Settings {
    size_t limit;
    bool keepEnd, dropRest, nulEnds, crEnds;
};

// A piece as text; a piece the line goes on after is followed by "+".
std::vector<std::string> piecesOf(const std::string &data, const Settings &s, size_t blockSize)
{
    std::string copy = data;
    FILE *fp = fmemopen(copy.data(), copy.size(), "r");
    if (copy.empty())
        fp = std::fopen("/dev/null", "r");
    std::vector<char> block(blockSize + 1, 'z');
    LineReader r;
    r.fp = fp;
    r.block = block.data();
    r.size = blockSize;
    r.limit = s.limit;
    r.keepEnd = s.keepEnd;
    r.dropRest = s.dropRest;
    r.nulEnds = s.nulEnds;
    r.crEnds = s.crEnds;
    std::vector<std::string> out;
    LinePiece p;
    while (lineNext(&r, &p)) {
        EXPECT_EQ(p.text[p.len], '\0');
        EXPECT_LE(p.len, s.limit);
        out.push_back(std::string(p.text, p.len) + (p.cut ? "+" : ""));
    }
    EXPECT_EQ(r.error, 0);
    std::fclose(fp);
    return out;
}

// The same pieces, found the plain way over the whole text.
std::vector<std::string> modelPieces(const std::string &data, const Settings &s)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < data.size()) {
        size_t n = std::min(s.limit, data.size() - i);
        size_t e = i;
        while (e < i + n && data[e] != '\n' && !(s.crEnds && data[e] == '\r'))
            e++;
        std::string piece;
        if (e < i + n) {
            size_t endLen = data[e] == '\r' && e + 1 < data.size() && data[e + 1] == '\n' ? 2 : 1;
            piece = data.substr(i, e - i) + (s.keepEnd ? "\n" : "");
            i = e + endLen;
        } else {
            piece = data.substr(i, n);
            i += n;
            bool cut = i < data.size();
            if (cut && s.dropRest) {
                while (i < data.size() && data[i] != '\n' && !(s.crEnds && data[i] == '\r'))
                    i++;
                if (i < data.size())
                    i += data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n' ? 2 : 1;
            }
            if (cut)
                piece += "+";
        }
        if (s.nulEnds) {
            size_t z = piece.find('\0');
            if (z != std::string::npos)
                piece.erase(z, piece.back() == '+' ? piece.size() - z - 1 : std::string::npos);
        }
        out.push_back(piece);
    }
    return out;
}

using V = std::vector<std::string>;

TEST(LineReader, PiecesBySetting)
{
    const Settings keep{4, true, true, false, false}, bare{4, false, true, false, false},
        pieces{4, false, false, false, false}, nul{4, true, true, true, false}, cr{4, true, true, false, true},
        crBare{4, false, false, false, true};
    struct Case {
        const char *what;
        std::string data;
        Settings s;
        V want;
    } cases[] = {
        {"the line end is kept", "ab\ncd", keep, {"ab\n", "cd"}},
        {"a line end within the limit", "abc\nd\n", keep, {"abc\n", "d\n"}},
        {"one past the limit: the rest dropped", "abcd\nef\n", keep, {"abcd+", "ef\n"}},
        {"without line ends", "abc\nabcd\n\nab", bare, {"abc", "abcd+", "", "ab"}},
        {"a long line's rest dropped", "abcdefghij\nk\n", bare, {"abcd+", "k"}},
        {"a long line's rest as pieces", "abcdefghij\nk", pieces, {"abcd+", "efgh+", "ij", "k"}},
        {"a full last piece is not cut", "abcd", pieces, {"abcd"}},
        {"a NUL ends the text, not the line", std::string("a\0b\ncd\n", 7), nul, {"a", "cd\n"}},
        {"NUL bytes are text without nulEnds", std::string("a\0\n", 3), keep, {std::string("a\0\n", 3)}},
        {"LF only ends a line by default", "a\rb\n", keep, {"a\rb\n"}},
        {"CR, CR LF and LF each end one line", "a\rb\r\nc\n\rd", cr, {"a\n", "b\n", "c\n", "\n", "d"}},
        {"CR CR is two lines", "\r\r", crBare, {"", ""}},
        {"a CR LF at the limit", "abc\r\nd", cr, {"abc\n", "d"}},
        {"a long line ends at its CR LF", "abcdef\r\ng", cr, {"abcd+", "g"}},
        {"empty input", "", keep, {}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(piecesOf(c.data, c.s, 64), c.want) << c.what;
        EXPECT_EQ(modelPieces(c.data, c.s), c.want) << c.what << " (model)";
    }
}

// Lines of every length around the limit and line ends of every kind,
// through blocks just above the limit: every piece and every line end
// falls across a refill somewhere.
TEST(LineReader, PiecesAcrossRefills)
{
    std::string data;
    const char *ends[] = {"\n", "\r\n", "\r", "\n\r", ""};
    unsigned k = 0;
    for (size_t len = 0; len < 24; len++)
        for (const char *e : ends)
            data += std::string(len, (char)('a' + k++ % 26)) + e;
    data += std::string(3, '\0') + "x\n" + std::string(30, 'y');
    for (bool keepEnd : {true, false})
        for (bool dropRest : {true, false})
            for (bool crEnds : {true, false})
                for (size_t block : {8, 9, 10, 13, 64}) {
                    Settings s{7, keepEnd, dropRest, true, crEnds};
                    EXPECT_EQ(piecesOf(data, s, block), modelPieces(data, s))
                        << "keepEnd " << keepEnd << " dropRest " << dropRest << " crEnds " << crEnds << " block "
                        << block;
                }
}

// Pieces handed out stay in place, whole, until the reader says that it
// is about to move the data.
TEST(LineReader, PiecesStayUntilTheRefill)
{
    struct Held {
        std::vector<std::pair<const char *, std::string>> pieces;
        unsigned refills = 0;
    } held;
    std::string data;
    for (int i = 0; i < 200; i++)
        data += "line " + std::to_string(i) + (i % 7 == 0 ? std::string(40, 'x') : "") + "\n";
    FILE *fp = fmemopen(data.data(), data.size(), "r");
    std::vector<char> block(65, 0);
    LineReader r;
    r.fp = fp;
    r.block = block.data();
    r.size = 64;
    r.limit = 16;
    r.keepEnd = false;
    r.beforeRefill = [](void *d) {
        Held *h = static_cast<Held *>(d);
        for (auto &[at, text] : h->pieces)
            EXPECT_EQ(std::string(at, text.size()), text);
        h->pieces.clear();
        h->refills++;
    };
    r.refillData = &held;
    LinePiece p;
    std::string joined;
    while (lineNext(&r, &p)) {
        held.pieces.emplace_back(p.text, std::string(p.text, p.len));
        joined += std::string(p.text, p.len) + "\n";
    }
    std::fclose(fp);
    EXPECT_GT(held.refills, 10u);
    std::string want;
    for (int i = 0; i < 200; i++)
        want += ("line " + std::to_string(i) + (i % 7 == 0 ? std::string(40, 'x') : "")).substr(0, 16) + "\n";
    EXPECT_EQ(joined, want);
}

// A whole text in place: the pieces that end their line keep their
// terminator after the reading is done; one that is cut lends it back.
TEST(LineReader, WholeTextKeepsItsPieces)
{
    char text[] = "ab\nabcdefgh\ncd";
    LineReader r;
    r.limit = 4;
    r.keepEnd = false;
    r.dropRest = false;
    lineReaderText(&r, text, sizeof text - 1);
    std::vector<LinePiece> got;
    LinePiece p;
    while (lineNext(&r, &p))
        got.push_back(p);
    ASSERT_EQ(got.size(), 5u);
    std::vector<std::string> after;
    for (const LinePiece &q : got)
        after.push_back(std::string(q.text) + (q.cut ? "+" : ""));
    EXPECT_EQ(after, (V{"ab", "abcdefgh+", "efgh+", "", "cd"}));
}

TEST(LineReader, ReadErrorEndsThePieces)
{
    FILE *fp = std::fopen("/", "r");
    ASSERT_NE(fp, nullptr);
    char block[65];
    LineReader r;
    r.fp = fp;
    r.block = block;
    r.size = 64;
    r.limit = 16;
    LinePiece p;
    EXPECT_FALSE(lineNext(&r, &p));
    EXPECT_EQ(r.error, EISDIR);
    EXPECT_FALSE(lineNext(&r, &p));
    std::fclose(fp);
}

} // namespace
