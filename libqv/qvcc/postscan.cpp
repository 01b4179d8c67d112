// The post-scanner: one light-weight lexical pass over a checked C file that
// applies the code-set, literal, path, C++-word and file-descriptor checks,
// records function definitions, function-like macros and typedef names, and
// counts the file's lines by kind.
#include "qvcc/postscan.h"

#include <fcntl.h>
#include <unistd.h>

#include "common/line_reader.h"
#include "common/record.h"
#include "qvcc/variant.h"
#include "symfile.h"

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

// Sizes of the scan's buffers; they are limits the output shows: a line
// holds at most 2047 characters, names at most 255.
// The current physical line as read: at most LINE_LIMIT characters, its
// newline included, then a NUL. It is scanned where it lies in the read
// block, so that reading costs no copy.
static constexpr size_t LINE_LIMIT = 2047;
const char *const qvcc_statusWords[4] = {"NoError", "Warning", "Error", ""};

// Records collect in a buffer and go out when it fills and at the end of
// the file, so that a file with many findings costs few writes. One record
// needs at most RECORD_MAX bytes.
enum { RECORD_MAX = 8192, OUTBUF_SIZE = 8 * RECORD_MAX };
// The file is read in blocks; a long line's rest comes in further pieces.
// CR, LF and CR LF each end a line, and the scan sees every line end as LF.
enum { BLOCK_SIZE = 65536 };

struct ErrorEntry {
    int category; // 0 CodeSet, 1 Portability
    const char *format;
};

static const ErrorEntry errors[10] = {
    {0, "octal constant '%o' used in literal"},
    {0, "variant character '%c' used in literal"},
    {0, "character constant '%c' used on lhs of expression"},
    {0, "character constant '%c' used on rhs of expression"},
    {0, "character constant '%c' used as array index"},
    {1, "potential path/filename '%s' is absolute"},
    {1, "potential path/filename '%s' begins with '-'"},
    {1, "potential path/filename '%s' contains non-portable filename character '%c'"},
    {1, "use of C++ reserved keyword '%s' as identifier"},
    {1, "Use of the numeric file descriptor '%s' may not be portable"},
};

enum {
    MSG_OCTAL,
    MSG_VARIANT,
    MSG_LHS,
    MSG_RHS,
    MSG_INDEX,
    MSG_ABSOLUTE,
    MSG_DASH,
    MSG_PATHCHAR,
    MSG_CPLUSPLUS,
    MSG_FILEDES,
};

// Keyword codes; 0 is an ordinary identifier.
enum {
    KW_LASTTYPE = 19, // int .. void are 1 to 19
    KW_TYPEDEF = 12,
    KW_STRUCT = 13,
    KW_ENUM = 14,
    KW_UNION = 15,
    KW_LASTC = 33, // above this: a C++ word
    KW_STORAGE = 8, // what a keyword of the dialect checked counts as
};

// The words the scanner knows: the keywords with their codes (0 is an
// ordinary identifier; no word has 39) and the functions whose first
// argument is a file descriptor, which are ordinary identifiers. A C++ word
// that C99 and every GNU dialect made a keyword of C too (inline) is no
// identifier there: it then counts as a storage word.
struct Word {
    const char *word;
    size_t len;
    int code;
    bool fd;
    bool c99;
};

#define KW(s, c) {s, sizeof s - 1, c, false, false}
#define KWC99(s, c) {s, sizeof s - 1, c, false, true}
#define FD(s) {s, sizeof s - 1, 0, true, false}
static constexpr Word words[] = {
    KW("int", 1), KW("short", 2), KW("long", 3), KW("unsigned", 4), KW("char", 5), KW("float", 6),
    KW("double", 7), KW("static", 8), KW("extern", 9), KW("register", 10), KW("auto", 11),
    KW("typedef", 12), KW("struct", 13), KW("enum", 14), KW("union", 15), KW("signed", 16),
    KW("const", 17), KW("volatile", 18), KW("void", 19), KW("if", 20), KW("while", 21),
    KW("for", 22), KW("do", 23), KW("else", 24), KW("switch", 25), KW("case", 26),
    KW("default", 27), KW("goto", 28), KW("return", 29), KW("sizeof", 30), KW("break", 31),
    KW("continue", 32), KW("entry", 33), KW("catch", 34), KW("class", 35), KW("delete", 36),
    KW("friend", 37), KWC99("inline", 38), KW("operator", 40), KW("overload", 41), KW("private", 42),
    KW("protected", 43), KW("public", 44), KW("template", 45), KW("this", 46), KW("throw", 47),
    KW("try", 48), KW("virtual", 49),
    FD("close"), FD("dup"), FD("dup2"), FD("fchown"), FD("fchdir"), FD("fpathconf"), FD("fsync"),
    FD("ftruncate"), FD("isatty"), FD("lockf"), FD("lseek"), FD("pipe"), FD("read"),
    FD("tcgetpgrp"), FD("tcsetpgrp"), FD("ttyname"), FD("write"),
};
#undef KW
#undef KWC99
#undef FD

// A perfect hash of the words, from their first three characters, their
// last and their length: one probe, without a loop, tells whether an
// identifier of WORD_MIN to WORD_MAX characters is any of them. A
// two-character word counts 0 for its third character.
enum { WORD_MIN = 2, WORD_MAX = 9, SLOTS = 512 };

static constexpr unsigned wordHash(const char *s, size_t n)
{
    auto u = [](char c) { return (unsigned)(unsigned char)c; };
    return (24 * u(s[0]) + 36 * u(s[1]) + 57 * (n > 2 ? u(s[2]) : 0u) + 45 * u(s[n - 1]) + 50 * (unsigned)n) & (SLOTS - 1);
}

struct WordIndex {
    signed char at[SLOTS];
    bool perfect;
};

static constexpr WordIndex buildIndex()
{
    WordIndex x{};
    for (signed char &a : x.at)
        a = -1;
    x.perfect = true;
    for (size_t i = 0; i < sizeof words / sizeof words[0]; ++i) {
        unsigned s = wordHash(words[i].word, words[i].len);
        if (x.at[s] >= 0)
            x.perfect = false;
        x.at[s] = (signed char)i;
    }
    return x;
}

static constexpr WordIndex wordIndex = buildIndex();
static_assert(wordIndex.perfect, "two words share a slot: choose other factors");

// The scan's state that lines hand on to each other; all zero at the start
// of the file.
struct ScanState {
    int directive;    // the line belongs to a preprocessor directive
    int comment;      // inside a comment: 1 of /* */, 2 of // (continued by a splice)
    int dirquote;     // the quote of a literal open on a directive line
    int pending;      // where a line is cut: its last character, when the next one
                      //   decides what it is ('/' in code, '*' in a comment, an
                      //   escape's backslash in a literal)
    int lastchar;     // the line's last character but blanks, tabs and its newline
    int quote;        // the ASCII quote that opened the current literal, 0 outside
    int brace;        // brace depth
    int paren;        // parenthesis depth
    int decldepth;    // brace depth when a typedef or function header began
    int headerdepth;  // parenthesis depth before a function header's '('
    int prevsig;      // previous significant character; an identifier is 256
    int blankseen;    // literal flags: a blank or tab in the text
    int slashseen;    //   a '/' in the text
    int lastnp;       //   the last non-portable filename character
    const char *text; //   where the literal's text starts on this line
    int constchar;    // the character of the character constant that ended last
    int commentseen;  // the current line has comment text
    int codeseen;     // the current line has code
    int code, commentonly, both, blank;
};

static const int IDENTIFIER = 256;

// Classes of each byte by the ASCII character it stands for, under the
// locale of the moment; built at the start of every scan so that the scan
// itself needs no library call per character.
enum {
    CL_ALPHA = 1,
    CL_DIGIT = 2,
    CL_PUNCT = 4,
    CL_IDSTART = 8,  // letter or '_'
    CL_IDCHAR = 16,  // letter, digit or '_'
    CL_NAMECHAR = 32 // letter, digit, '.', '_' or '-': portable in file names
};

// What the code rules do with each byte, by the ASCII character it stands
// for: one dispatch per character of code.
enum Action : unsigned char {
    A_OTHER,
    A_BLANK, // blank, tab, newline
    A_IDENT, // letter or '_'
    A_DIGIT,
    A_DQUOTE,
    A_SQUOTE,
    A_OPERATOR, // + - < >
    A_LPAREN,
    A_RPAREN,
    A_COMMA,
    A_SEMI,
    A_EQUALS,
    A_LBRACE,
    A_RBRACE,
    A_BRACKET,
    A_SLASH,
};

static inline bool isblanktab(unsigned char c)
{
    return c == ' ' || c == '\t';
}

// The twelve characters that national variants of ISO 646 replace, the
// backslash aside.
static inline bool isvariant(unsigned char c)
{
    switch (c) {
    case '!': case '#': case '$': case '@': case '[': case ']':
    case '^': case '{': case '|': case '}': case '~': case '`':
        return true;
    default:
        return false;
    }
}

// Message 3 onwards may sit after the character that follows a construct;
// that character may be the end of the text, past which no position exists.
static inline const char *after(const char *p)
{
    return *p ? p + 1 : p;
}

// Whether the n characters at t (n at most WORD_MAX) are the word w.
static inline bool sameWord(const char *w, const char *t, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (w[i] != t[i])
            return false;
    return true;
}

namespace {

// One scan: the state of the scan of one file, made by cscanAt for it
// alone, with the tables the scan reads each character through.
struct Scanner {
    PostscanOptions opt;
    // What the dialect checked has of C99: the keyword inline and //
    // comments. Every GNU dialect has both, gnu89 included; only strict C89
    // lacks them.
    bool modernC = false;
    // The variant maps (a copy, next to the classes built from them).
    unsigned char qv_invariant[256];
    unsigned char qv_unvariant[256];
    // Classes of each byte by the ASCII character it stands for, under the
    // locale of the moment; built at the start of the scan so that the scan
    // itself needs no library call per character.
    unsigned char cls[256];
    // What the code rules do with each byte, by the ASCII character it
    // stands for: one dispatch per character of code.
    unsigned char act[256];

    // The current line, where it lies in the read block. Its length is the
    // text's: up to its first NUL byte, which ends the text as far as the
    // scan is concerned.
    char *line = nullptr;
    size_t linelen = 0;
    bool linecut = false; // the line goes on after line
    char block[BLOCK_SIZE + 1];
    LineReader reader{};

    char ident[256] = "";
    char saveident[256] = "";
    char token[256] = "";
    char fname[256] = "";
    char pfname[256] = "";
    int lineno = 0; // the line of the source being scanned
    unsigned long flineno = 0;
    int savelineno = 0;
    FILE *fpout = nullptr;
    int lexstate = 0;
    // The file name as passed, for the LineCounts record and the symbol
    // lines (a line directive changes only the name in error records).
    const char *srcname = nullptr;

    char outbuf[OUTBUF_SIZE];
    size_t outlen = 0;
    FILE *records = nullptr; // where the records go

    // The word ident is, or null; set by readident.
    const Word *identword = nullptr;
    // Where the last identifier read stands in the line, and its length cut
    // at 255; most identifiers are never needed as text, so identText
    // copies one into ident only when it is, and at the latest when its
    // line is left.
    const char *identp = ident;
    size_t identn = 0;
    // The scan's state from line to line.
    ScanState st{};

    Scanner(const PostscanOptions &options, FILE *to);
    Scanner(const Scanner &) = delete;
    Scanner &operator=(const Scanner &) = delete;

    int run(FILE *fp, const char *file);

    void flushRecords();
    unsigned char inv(char c) const { return qv_invariant[(unsigned char)c]; }
    void buildClasses();
    bool is(char c, unsigned char k) const { return (cls[(unsigned char)c] & k) != 0; }
    bool islocal(char c, unsigned char ascii) const { return (unsigned char)c == qv_unvariant[ascii]; }
    void qverror(const char *pos, int msg, ...);
    void outident(const char *key, const char *file, const char *name, unsigned long ln);
    const char *identText();
    const char *readident(int, const char *p, int *code);
    const char *readtoken(int c, const char *p);
    int checkFunc(int *found);
    const char *skipblanks(const char *p);
    const char *directive(const char *p);
    void directiveComments(const char *p);
    void literalChar(const char *p);
    void closeLiteral(const char *p);
    const char *literal(const char *p);
    void identifierRules(int k);
    void remember(int ln);
    const char *code(const char *p);
    void mainScan();
    bool followText(const char *p, const char *end, int &quote);
    void noteEnd(const char *text, size_t n);
    bool readline();
    void followRest(bool directiveLine);
    void finishLine(bool directiveLine);
};

void Scanner::flushRecords()
{
    if (outlen > 0)
        std::fwrite(outbuf, 1, outlen, records);
    outlen = 0;
}

// The classes and actions of every byte, by the locale of the moment and
// the variant maps.
void Scanner::buildClasses()
{
    for (int b = 0; b < 256; ++b) {
        int c = qv_invariant[b];
        unsigned char k = 0;
        if (std::isalpha(c))
            k |= CL_ALPHA | CL_IDSTART | CL_IDCHAR | CL_NAMECHAR;
        if (std::isdigit(c))
            k |= CL_DIGIT | CL_IDCHAR | CL_NAMECHAR;
        if (std::isalnum(c))
            k |= CL_IDCHAR | CL_NAMECHAR;
        if (std::ispunct(c))
            k |= CL_PUNCT;
        if (c == '_')
            k |= CL_IDSTART | CL_IDCHAR | CL_NAMECHAR;
        if (c == '.' || c == '-')
            k |= CL_NAMECHAR;
        cls[b] = k;

        Action a = A_OTHER;
        if (k & CL_IDSTART)
            a = A_IDENT;
        else if (k & CL_DIGIT)
            a = A_DIGIT;
        else
            switch (c) {
            case ' ': case '\t': case '\n': a = A_BLANK; break;
            case '"': a = A_DQUOTE; break;
            case '\'': a = A_SQUOTE; break;
            case '+': case '-': case '<': case '>': a = A_OPERATOR; break;
            case '(': a = A_LPAREN; break;
            case ')': a = A_RPAREN; break;
            case ',': a = A_COMMA; break;
            case ';': a = A_SEMI; break;
            case '=': a = A_EQUALS; break;
            case '{': a = A_LBRACE; break;
            case '}': a = A_RBRACE; break;
            case '[': case ']': a = A_BRACKET; break;
            case '/': a = A_SLASH; break;
            default: break;
            }
        act[b] = a;
    }
}

// Writes one error record when the message's level is not 0; the marker
// "!!!!" goes at pos. The line's newline is never part of the source field,
// even when pos lies after it.
void Scanner::qverror(const char *pos, int msg, ...)
{
    int level = msg == MSG_FILEDES ? opt.check_filedes : opt.check_codeset;
    if (level <= 0)
        return;
    if (level > 3)
        level = 3;

    size_t len = linelen;
    if (len > 0 && line[len - 1] == '\n')
        --len;
    size_t at = (size_t)(pos - line);
    if (at > len)
        at = len;

    const ErrorEntry &e = errors[msg];
    // The message's texts are names and tokens of at most 255 characters.
    char message[1024];
    va_list ap;
    va_start(ap, msg);
    int k = std::vsnprintf(message, sizeof message, e.format, ap);
    va_end(ap);
    size_t messagelen = k <= 0 ? 0 : (size_t)k < sizeof message ? (size_t)k : sizeof message - 1;
    static const char reason[] = "the code point for this character may change on some systems";
    const char *category = e.category == 0 ? "CodeSet" : "Portability";
    char id[16] = "QVCC_";
    size_t idlen = 5 + recordDecimal(id + 5, (unsigned long)msg + 1, 5, '0');
    const char *status = qvcc_statusWords[level];

    // The record, its newline counted, must be read whole: the source text
    // gives way, the marker stays.
    char number[24];
    size_t numberlen = recordDecimal(number, flineno);
    const int last = e.category == 0 ? recordReasonField(0, REC_REASON_TEXT) : REC_MESSAGE;
    size_t fixed = 1 + (size_t)last + std::strlen(fname) + std::strlen(status) + idlen + numberlen + 4 +
                   std::strlen(category) + messagelen + (e.category == 0 ? 7 + sizeof reason - 1 : 0) + 1;
    size_t room = fixed < REC_LINE_MAX ? REC_LINE_MAX - fixed : 0;
    if (len > room)
        len = room;
    if (at > len)
        at = len;

    if (sizeof outbuf - outlen < RECORD_MAX)
        flushRecords();
    RecordWriter w;
    recordBegin(&w, outbuf + outlen);
    recordField(&w, REC_FILE, fname);
    recordFieldRaw(&w, REC_TYPE, status, std::strlen(status));
    recordFieldRaw(&w, REC_MSGID, id, idlen);
    recordFieldRaw(&w, REC_LINE, number, numberlen);
    recordField(&w, REC_SOURCE, line, at);
    recordFieldRaw(&w, REC_SOURCE, "!!!!", 4);
    recordField(&w, REC_SOURCE, line + at, len - at);
    recordFieldRaw(&w, REC_CLASS, category, std::strlen(category));
    recordField(&w, REC_MESSAGE, message, messagelen);
    if (e.category == 0) {
        recordFieldRaw(&w, recordReasonField(0, REC_REASON_CLASS), "CodeSet", 7);
        recordFieldRaw(&w, recordReasonField(0, REC_REASON_TEXT), reason, sizeof reason - 1);
    }
    outlen = (size_t)(recordEnd(&w) - outbuf);
}

void Scanner::outident(const char *key, const char *file, const char *name, unsigned long ln)
{
    if (opt.symbols != 0 || fpout == nullptr)
        return;
    std::string out;
    symFileLine(out, key, file, ln, ln, 3, name);
    std::fwrite(out.data(), 1, out.size(), fpout);
}

const char *Scanner::identText()
{
    if (identp != ident) {
        std::memcpy(ident, identp, identn);
        ident[identn] = '\0';
        identp = ident;
    }
    return ident;
}

// Reads the identifier that starts with c (at p - 1), cut at 255
// characters; returns the position after it.
const char *Scanner::readident(int, const char *p, int *code)
{
    // Find the end first; hash only what could be a word.
    const char *q = p;
    while (is(*q, CL_IDCHAR))
        ++q;
    size_t n = (size_t)(q - p) + 1;
    if (n > sizeof ident - 1)
        n = sizeof ident - 1;
    identp = p - 1;
    identn = n;
    identword = nullptr;
    if (n >= WORD_MIN && n <= WORD_MAX) {
        int i = wordIndex.at[wordHash(identp, n)];
        if (i >= 0 && words[i].len == n && sameWord(words[i].word, identp, n))
            identword = &words[i];
    }
    *code = identword != nullptr ? identword->code : 0;
    if (identword != nullptr && identword->c99 && modernC)
        *code = KW_STORAGE;
    if (*code > KW_LASTC)
        qverror(after(q), MSG_CPLUSPLUS, identText());
    return q;
}

// Reads the token that starts with c (at p - 1) up to the next punctuation
// character into token, cut at 255 characters; returns the position of the
// character that ended it. The newline ends it too, so that it never reaches
// a record.
const char *Scanner::readtoken(int c, const char *p)
{
    size_t n = 0;
    token[n++] = (char)c;
    for (; *p != '\0' && *p != '\n' && !is(*p, CL_PUNCT); ++p)
        if (n < sizeof token - 1)
            token[n++] = *p;
    token[n] = '\0';
    return p;
}

int Scanner::checkFunc(int *found)
{
    *found = identword != nullptr && identword->fd;
    return *found;
}

// --- Directive lines -------------------------------------------------------

inline const char *Scanner::skipblanks(const char *p)
{
    while (isblanktab(inv(*p)))
        ++p;
    return p;
}

// p is after the '#'. Handles define and line; returns where it stopped.
const char *Scanner::directive(const char *p)
{
    p = skipblanks(p);
    if (!is(*p, CL_ALPHA))
        return p;
    int code;
    p = readident(*p, p + 1, &code);
    if (std::strcmp(identText(), "define") == 0) {
        p = skipblanks(p);
        if (is(*p, CL_IDSTART)) {
            p = readident(*p, p + 1, &code);
            if (inv(*p) == '(')
                outident("dm", srcname, identText(), (unsigned long)lineno);
        }
    } else if (std::strcmp(ident, "line") == 0) {
        p = skipblanks(p);
        if (is(*p, CL_DIGIT)) {
            unsigned long n = 0;
            for (; is(*p, CL_DIGIT); ++p)
                n = n * 10 + (inv(*p) - '0');
            flineno = n > 0 ? n - 1 : 0;
            if (*p != '\0')
                ++p;
            p = skipblanks(p);
            if (islocal(*p, '"')) {
                ++p;
                size_t k = 0;
                for (; *p != '\0' && *p != '\n' && !islocal(*p, '"'); ++p)
                    if (k < sizeof fname - 1)
                        fname[k++] = *p;
                fname[k] = '\0';
                if (*p != '\0' && *p != '\n')
                    ++p;
            }
        }
    }
    return p;
}

// On directive lines only comments count. Literals are stepped over, so
// that a delimiter inside one ("http://", "/*") opens none; each ends with
// its directive at the latest.
void Scanner::directiveComments(const char *p)
{
    if (followText(p, line + linelen, st.dirquote))
        st.commentseen = 1;
}

// --- The main scan -----------------------------------------------------------

// Literal rule 3: the text character at p.
inline void Scanner::literalChar(const char *p)
{
    unsigned char c = inv(*p);
    if (isblanktab(c)) {
        st.blankseen = 1;
    } else if (c == '/') {
        st.slashseen = 1;
    } else if (isvariant(c)) {
        qverror(p + 1, MSG_VARIANT, *p);
        st.lastnp = (unsigned char)*p;
    } else if (!is(*p, CL_NAMECHAR)) {
        st.lastnp = (unsigned char)*p;
    }
}

// The literal's closing quote is at p.
void Scanner::closeLiteral(const char *p)
{
    if (st.quote == '"') {
        if (st.slashseen && !st.blankseen) {
            size_t k = (size_t)(p - st.text);
            if (k > sizeof pfname - 1)
                k = sizeof pfname - 1;
            std::memcpy(pfname, st.text, k);
            pfname[k] = '\0';
            if (inv(pfname[0]) == '-')
                qverror(p + 1, MSG_DASH, pfname);
            else if (inv(pfname[0]) == '/')
                qverror(p + 1, MSG_ABSOLUTE, pfname);
            if (st.lastnp)
                qverror(p + 1, MSG_PATHCHAR, pfname, st.lastnp);
        }
    } else {
        // The first character of the constant's text, or the quote of ''.
        st.constchar = p > st.text ? (unsigned char)*st.text : '\'';
    }
    st.prevsig = st.quote;
    st.quote = 0;
    st.blankseen = st.slashseen = st.lastnp = 0;
    st.text = nullptr;
}

// One step inside a literal at p; returns the next position.
const char *Scanner::literal(const char *p)
{
    if (islocal(*p, '\\')) {
        const char *e = p + 1;
        if (*e == '\0' || *e == '\n') {
            if (*e == '\0')
                st.pending = '\\'; // the escaped character begins the rest
            return line + linelen; // continues on the next line
        }
        if (inv(*e) == st.quote)
            return e + 1;
        if (islocal(*e, '\\')) {
            qverror(e + 1, MSG_VARIANT, *e);
            literalChar(e);
            return e + 1;
        }
        if (*e >= '0' && *e <= '7') {
            unsigned value = 0;
            const char *d = e;
            for (int i = 0; i < 3 && *d >= '0' && *d <= '7'; ++i, ++d)
                value = value * 8 + (unsigned)(*d - '0');
            if (value != 0)
                qverror(after(d), MSG_OCTAL, value);
            // What follows the digits is an ordinary character of the
            // literal, possibly the next escape.
            return d;
        }
        literalChar(e);
        return e + 1;
    }
    if (inv(*p) == st.quote) {
        closeLiteral(p);
        return p + 1;
    }
    literalChar(p);
    return p + 1;
}

void Scanner::identifierRules(int k)
{
    switch (lexstate) {
    case 0:
        if (k == KW_TYPEDEF) {
            lexstate = 6;
            st.decldepth = st.brace;
        } else if (k == 0 || k > KW_LASTTYPE) {
            if (st.brace == 0) {
                lexstate = k == 0 ? 2 : 1;
            } else {
                int found;
                lexstate = checkFunc(&found) ? 9 : 0;
            }
        }
        break;
    case 6:
        if (st.brace == st.decldepth) {
            // A union's tag is no more a typedef name than a struct's.
            if (k == KW_STRUCT || k == KW_ENUM || k == KW_UNION) {
                lexstate = 7;
            } else if (k == 0 || k > KW_LASTTYPE) {
                lexstate = 8;
                if (k == 0)
                    outident("def", srcname, identText(), (unsigned long)lineno);
            }
        }
        break;
    case 7:
        if (st.brace == st.decldepth)
            lexstate = 8;
        break;
    case 8:
        if (st.brace == st.decldepth && k == 0)
            outident("def", srcname, identText(), (unsigned long)lineno);
        break;
    default:
        break;
    }
}

void Scanner::remember(int ln)
{
    std::memcpy(saveident, identText(), identn + 1);
    savelineno = ln;
}

// One step of code at p (outside comments and literals); returns the next
// position.
const char *Scanner::code(const char *p)
{
    unsigned char c = inv(*p);
    const char *next = p + 1;
    bool setprev = true;
    bool made4 = false;

    switch (act[(unsigned char)*p]) {
    case A_BLANK:
        while (act[(unsigned char)*next] == A_BLANK)
            ++next;
        return next;
    case A_IDENT: {
        if (lexstate == 9 || lexstate == 10)
            lexstate = 0;
        int k;
        next = readident(*p, next, &k);
        identifierRules(k);
        st.prevsig = IDENTIFIER;
        setprev = false;
        break;
    }
    case A_DQUOTE:
        st.quote = '"';
        st.text = next;
        break;
    case A_SQUOTE:
        if (!is(*next, CL_DIGIT) && *next != '\0' && *next != '\n') {
            if (st.prevsig == '<' || st.prevsig == '>' || st.prevsig == '+' || st.prevsig == '-')
                qverror(next, MSG_RHS, *next);
            else if (st.prevsig == '[')
                qverror(next, MSG_INDEX, *next);
        }
        st.quote = '\'';
        st.text = next;
        break;
    case A_OPERATOR:
        if (inv(*next) == c || inv(*next) == '=')
            ++next;
        // The digits follow each other in every character set the C
        // standard allows: '0' + n is as portable as c - '0'.
        if (st.prevsig == '\'' && !(cls[st.constchar] & CL_DIGIT))
            qverror(next, MSG_LHS, st.constchar);
        break;
    case A_LPAREN:
        ++st.paren;
        if (st.brace > 0 && lexstate == 9) {
            remember(lineno);
            lexstate = 10;
        } else if (st.brace == 0 && (lexstate == 2 || lexstate == 4)) {
            remember(lineno);
            st.decldepth = st.brace;
            st.headerdepth = st.paren - 1;
            lexstate = 3;
        }
        break;
    case A_RPAREN:
        --st.paren;
        if (st.brace == 0) {
            if (lexstate == 2) {
                lexstate = 1;
            } else if (lexstate == 3 && st.paren == st.headerdepth) {
                lexstate = 4;
                made4 = true;
            }
        }
        break;
    case A_COMMA:
        if (lexstate == 4)
            lexstate = 1;
        break;
    case A_SEMI:
        if (lexstate == 1 || lexstate == 4)
            lexstate = 0;
        else if ((lexstate == 6 || lexstate == 7 || lexstate == 8) && st.brace == st.decldepth)
            lexstate = 0;
        break;
    case A_EQUALS:
        if (st.brace == st.decldepth && lexstate != 0)
            lexstate = 1;
        break;
    case A_LBRACE:
        if (lexstate == 2 || lexstate == 3) {
            lexstate = 1;
        } else if (lexstate == 4 || lexstate == 5) {
            if (st.brace == st.decldepth) {
                outident("def", srcname, saveident, (unsigned long)savelineno);
                lexstate = 0;
            } else {
                lexstate = 1;
            }
        } else if (lexstate == 7 && st.brace == st.decldepth) {
            lexstate = 8;
        }
        ++st.brace;
        break;
    case A_RBRACE:
        if (p == line)
            st.brace = 0;
        else
            --st.brace;
        break;
    case A_BRACKET:
        break;
    case A_DIGIT:
        if (lexstate == 10) {
            if (opt.check_filedes != 0) {
                next = readtoken(*p, next);
                qverror(next, MSG_FILEDES, token);
            }
            lexstate = 0;
            break;
        }
        if (lexstate == 9)
            lexstate = 0;
        // The other digits of a run change nothing that the first did not.
        while (act[(unsigned char)*next] == A_DIGIT)
            ++next;
        break;
    case A_SLASH:
        if (inv(*next) == '*') {
            st.comment = 1;
            st.commentseen = 1;
            return next + 1;
        }
        if (inv(*next) == '/' && modernC) {
            st.comment = 2;
            st.commentseen = 1;
            return line + linelen;
        }
        if (*next == '\0')
            st.pending = '/';
        [[fallthrough]];
    default:
        if (lexstate == 9)
            lexstate = 0;
        break;
    }

    if (setprev)
        st.prevsig = c;
    if (lexstate == 4 && !made4)
        lexstate = 5;
    if (c != '{' && c != '}')
        st.codeseen = 1;
    // Blanks after a token are skipped here rather than dispatched one by
    // one; not those that begin a literal's text.
    if (st.quote == 0) {
        // Mostly one blank or none: the first is skipped without a branch.
        next += act[(unsigned char)*next] == A_BLANK;
        while (act[(unsigned char)*next] == A_BLANK)
            ++next;
    }
    return next;
}

void Scanner::mainScan()
{
    const char *p = line;
    if (st.quote) {
        // A literal continued from an earlier line is examined as the text
        // of its last line.
        st.text = line;
        st.blankseen = st.slashseen = st.lastnp = 0;
    }
    const char *end = line + linelen;
    while (p < end) {
        if (st.comment == 2) {
            p = end;
        } else if (st.comment) {
            // It closes at the first '/' that follows a '*' from p on;
            // slashes are rarer than stars in comment text.
            const char *s = static_cast<const char *>(std::memchr(p + 1, '/', (size_t)(end - p - 1)));
            if (s == nullptr) {
                // A star last (never the opener's: p lies after it) may
                // close it with the rest's first character.
                if (inv(end[-1]) == '*')
                    st.pending = '*';
                p = end;
            } else if (inv(s[-1]) == '*' && inv(*s) == '/') {
                st.comment = 0;
                p = s + 1;
            } else {
                p = s;
            }
        } else if (st.quote) {
            p = literal(p);
        } else {
            p = code(p);
        }
    }
}

// Follows comments and literals over [p, end) without any check or
// count: the text of directive lines and the rest of a long line. quote is
// the literal's, open or 0. Answers whether a comment opened.
bool Scanner::followText(const char *p, const char *end, int &quote)
{
    bool opened = false;
    for (; p < end && st.comment != 2; ++p) {
        int prev = st.pending;
        st.pending = 0;
        unsigned char c = inv(*p);
        if (st.comment) {
            if (prev == '*' && c == '/')
                st.comment = 0;
            else if (c == '*')
                st.pending = '*';
        } else if (quote != 0) {
            if (prev == '\\')
                continue; // the escaped character
            if (islocal(*p, '\\'))
                st.pending = '\\';
            else if (c == quote)
                quote = 0;
        } else if (prev == '/' && c == '*') {
            st.comment = 1;
            opened = true;
        } else if (prev == '/' && c == '/' && modernC) {
            st.comment = 2;
            opened = true;
        } else if (c == '/') {
            st.pending = '/';
        } else if (c == '"' || c == '\'') {
            quote = c;
        }
    }
    return opened;
}

// Notes the last character of the n at text that is no blank, tab or
// newline, if any: a backslash there continues the line.
void Scanner::noteEnd(const char *text, size_t n)
{
    while (n > 0 && (text[n - 1] == '\n' || isblanktab(inv(text[n - 1]))))
        --n;
    if (n > 0)
        st.lastchar = (unsigned char)text[n - 1];
}

// Reads one physical line, at most LINE_LIMIT characters of it, as line.
// Returns false at end of file or on a read error.
bool Scanner::readline()
{
    LinePiece piece;
    if (!lineNext(&reader, &piece))
        return false;
    line = piece.text;
    linelen = piece.len;
    linecut = piece.cut;
    return true;
}

// The rest of a line longer than LINE_LIMIT is neither checked nor counted,
// but its comments and literals are followed to the line's end, so that the
// next line starts as it would: a literal closed there is closed.
void Scanner::followRest(bool directiveLine)
{
    st.lastchar = 0;
    noteEnd(line, linelen);
    // A NUL byte ends the line's text: a cut piece is shorter only then.
    bool text = linelen == LINE_LIMIT;
    for (bool more = true; more;) {
        identText();
        LinePiece piece;
        if (!lineNext(&reader, &piece))
            break;
        more = piece.cut;
        if (!text)
            continue;
        followText(piece.text, piece.text + piece.len, directiveLine ? st.dirquote : st.quote);
        noteEnd(piece.text, piece.len);
        text = !more || piece.len == LINE_LIMIT;
    }
    st.pending = 0;
    if (!directiveLine) {
        // The rest's last token is not known; a literal still open begins
        // the next line's text.
        st.prevsig = 0;
        st.text = nullptr;
        st.blankseen = st.slashseen = st.lastnp = 0;
    }
}

// The end of a line: a splice continues a // comment and a directive; the
// line is counted by kind.
void Scanner::finishLine(bool directiveLine)
{
    bool spliced = false;
    if (directiveLine || st.comment == 2) {
        if (!linecut) {
            st.lastchar = 0;
            noteEnd(line, linelen);
        }
        spliced = st.lastchar != 0 && islocal((char)st.lastchar, '\\');
    }
    if (st.comment == 2 && !spliced)
        st.comment = 0;
    if (directiveLine) {
        ++(st.commentseen ? st.both : st.code);
        st.directive = spliced;
        if (!spliced)
            st.dirquote = 0;
        return;
    }
    if (st.quote)
        return; // a line that ends inside a literal is not counted
    if (st.codeseen)
        ++(st.commentseen ? st.both : st.code);
    else
        ++(st.commentseen ? st.commentonly : st.blank);
}

Scanner::Scanner(const PostscanOptions &options, FILE *to) : opt(options), records(to)
{
    modernC = opt.gnu != 0 || opt.stdc >= 199901;
    // Without a first qvcc command the process's maps are built here.
    const VariantTables &v = opt.variants != nullptr ? *opt.variants : qv_invariantinit();
    std::memcpy(qv_invariant, v.qv_invariant, sizeof qv_invariant);
    std::memcpy(qv_unvariant, v.qv_unvariant, sizeof qv_unvariant);
    buildClasses();
}

// Scans the open file fp, named file, and closes it.
int Scanner::run(FILE *fp, const char *file)
{
    srcname = file;
    std::snprintf(fname, sizeof fname, "%s", file);

    reader.fp = fp;
    reader.block = block;
    reader.size = sizeof block - 1;
    reader.limit = LINE_LIMIT;
    reader.dropRest = false;
    reader.nulEnds = true;
    // Lines are counted as the checker's front end counts them.
    reader.crEnds = true;
    identText();
    // Before each read: the line the last identifier stands in is about to go.
    while (identText(), readline()) {
        ++lineno;
        ++flineno;
        st.codeseen = 0;
        st.commentseen = st.comment != 0;
        st.pending = 0;
        bool directiveLine = st.directive != 0;
        if (directiveLine)
            directiveComments(line);
        else if (st.quote || st.comment)
            mainScan();
        else if (islocal(line[0], '#')) {
            st.directive = 1;
            directiveLine = true;
            directiveComments(directive(line + 1));
        } else
            mainScan();
        if (linecut)
            followRest(directiveLine);
        finishLine(directiveLine);
    }

    // A read error ends the scan early: the counts then cover only part of
    // the file, and the result must not say success.
    int result = std::ferror(fp) ? 1 : 0;
    if (std::fclose(fp) != 0)
        result = 1;
    if (fpout != nullptr) {
        if (std::fclose(fpout) != 0)
            result = 1;
        fpout = nullptr;
    }
    // The counts go out with the last records, in the same write, when
    // they fit.
    const int counts[4] = {st.code, st.commentonly, st.both, st.blank};
    size_t need = recordBound(std::strlen(file) + 50);
    if (need > sizeof outbuf - outlen)
        flushRecords();
    if (need <= sizeof outbuf - outlen) {
        outlen = (size_t)(recordLineCounts(outbuf + outlen, file, counts) - outbuf);
        flushRecords();
    } else {
        std::string record(need, '\0');
        record.resize((size_t)(recordLineCounts(record.data(), file, counts) - record.data()));
        std::fwrite(record.data(), 1, record.size(), records);
    }
    return result;
}

} // namespace

bool postscanDialect(PostscanOptions &options, const char *dialect)
{
    static const struct {
        const char *word;
        long stdc;
    } known[] = {{"89", 0}, {"99", 199901}, {"11", 201112}, {"17", 201710}, {"23", 202311}};
    bool gnu = std::strncmp(dialect, "gnu", 3) == 0;
    const char *year = dialect + (gnu ? 3 : dialect[0] == 'c' ? 1 : 0);
    if (year == dialect)
        return false;
    for (const auto &k : known)
        if (std::strcmp(year, k.word) == 0) {
            options.stdc = k.stdc;
            options.gnu = gnu;
            return true;
        }
    return false;
}

// A file of dir opened with mode "r" or "w" (created with 0666 less the umask).
static FILE *openAt(int dir, const char *name, bool write)
{
    int fd = openat(dir, name, write ? O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC : O_RDONLY | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    FILE *f = fdopen(fd, write ? "w" : "r");
    if (f == nullptr)
        close(fd);
    return f;
}

int cscan(const PostscanOptions &options, const char *file, const char *symfile)
{
    return cscanAt(options, AT_FDCWD, stderr, file, symfile);
}

int cscanAt(const PostscanOptions &options, int dir, FILE *to, const char *file, const char *symfile)
{
    FILE *fp = openAt(dir, file, false);
    if (fp == nullptr)
        return 1;
    // The scan's state is large (its read block and its records' buffer):
    // on the heap, not on a caller's stack.
    auto scan = std::make_unique<Scanner>(options, to);
    if (scan->opt.symbols == 0) {
        scan->fpout = openAt(dir, symfile, true);
        if (scan->fpout == nullptr) {
            std::fclose(fp);
            return 1;
        }
    }
    return scan->run(fp, file);
}
