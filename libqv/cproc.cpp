// The post-scanner: one light-weight lexical pass over a checked C file that
// applies the code-set, literal, path, C++-word and file-descriptor checks,
// records function definitions, function-like macros and typedef names, and
// counts the file's lines by kind.
#include "cproc.h"

#include "qvccTcl.h"
#include "variant.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// Buffers of the scan. Their sizes are limits the output shows: a line holds
// at most 2047 characters, names at most 255.
static char line[2048];
static char ident[256];
static char saveident[256];
static char token[256];
static char fname[256];
static char pfname[256];
static unsigned long flineno;
static int savelineno;
static FILE *fpout;
static int lexstate;

// The file name as passed, for the LineCounts record and the symbol lines
// (a line directive changes only the name in error records).
static const char *srcname;
// One record is formatted here and written with a single write.
static char recbuf[8192];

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
};

struct Keyword {
    const char *word;
    int code;
};

// Bucketed by first letter; every keyword starts with a lower-case letter.
static const Keyword kw_a[] = {{"auto", 11}, {nullptr, 0}};
static const Keyword kw_b[] = {{"break", 31}, {nullptr, 0}};
static const Keyword kw_c[] = {{"char", 5},   {"const", 17}, {"case", 26},  {"continue", 32},
                               {"catch", 34}, {"class", 35}, {nullptr, 0}};
static const Keyword kw_d[] = {{"double", 7}, {"do", 23}, {"default", 27}, {"delete", 36}, {nullptr, 0}};
static const Keyword kw_e[] = {{"extern", 9}, {"enum", 14}, {"else", 24}, {"entry", 33}, {nullptr, 0}};
static const Keyword kw_f[] = {{"float", 6}, {"for", 22}, {"friend", 37}, {nullptr, 0}};
static const Keyword kw_g[] = {{"goto", 28}, {nullptr, 0}};
static const Keyword kw_i[] = {{"int", 1}, {"if", 20}, {"inline", 38}, {nullptr, 0}};
static const Keyword kw_l[] = {{"long", 3}, {nullptr, 0}};
static const Keyword kw_o[] = {{"operator", 40}, {"overload", 41}, {nullptr, 0}};
static const Keyword kw_p[] = {{"private", 42}, {"protected", 43}, {"public", 44}, {nullptr, 0}};
static const Keyword kw_r[] = {{"register", 10}, {"return", 29}, {nullptr, 0}};
static const Keyword kw_s[] = {{"short", 2},   {"static", 8},  {"struct", 13}, {"signed", 16},
                               {"switch", 25}, {"sizeof", 30}, {nullptr, 0}};
static const Keyword kw_t[] = {{"typedef", 12}, {"template", 45}, {"this", 46},
                               {"throw", 47},   {"try", 48},      {nullptr, 0}};
static const Keyword kw_u[] = {{"unsigned", 4}, {"union", 15}, {nullptr, 0}};
static const Keyword kw_v[] = {{"void", 19}, {"volatile", 18}, {"virtual", 49}, {nullptr, 0}};
static const Keyword kw_w[] = {{"while", 21}, {nullptr, 0}};

static const Keyword *const keywords[26] = {
    kw_a,    kw_b, kw_c, kw_d,    kw_e,    kw_f, kw_g, nullptr, kw_i, nullptr, nullptr, kw_l,    nullptr,
    nullptr, kw_o, kw_p, nullptr, kw_r,    kw_s, kw_t, kw_u,    kw_v, kw_w,    nullptr, nullptr, nullptr,
};

// Functions whose first argument is a file descriptor.
static const char *const fdfuncs[] = {
    "close",     "dup",       "dup2",    "fchown", "fchdir", "fpathconf", "fsync", "ftruncate", "isatty",
    "lockf",     "lseek",     "pipe",    "read",   "tcgetpgrp", "tcsetpgrp", "ttyname", "write", nullptr,
};

// Per-file scan state; all zero at the start of each file.
struct ScanState {
    int directive;    // the line belongs to a preprocessor directive
    int comment;      // inside a comment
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

static inline unsigned char inv(char c)
{
    return __qv_invariant[(unsigned char)c];
}

static inline bool islocal(char c, unsigned char ascii)
{
    return (unsigned char)c == __qv_unvariant[ascii];
}

static inline bool isblanktab(unsigned char c)
{
    return c == ' ' || c == '\t';
}

static inline bool isidentstart(unsigned char c)
{
    return std::isalpha(c) || c == '_';
}

static inline bool isidentchar(unsigned char c)
{
    return std::isalnum(c) || c == '_';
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

// Writes one error record when the message's level is not 0; the marker
// "!!!!" goes at pos. The line's newline is never part of the source field,
// even when pos lies after it.
static void qverror(const char *pos, int msg, ...)
{
    int level = msg == MSG_FILEDES ? check_filedes : check_codeset;
    if (level <= 0)
        return;
    if (level > 3)
        level = 3;

    size_t len = std::strlen(line);
    if (len > 0 && line[len - 1] == '\n')
        --len;
    size_t at = (size_t)(pos - line);
    if (at > len)
        at = len;

    const ErrorEntry &e = errors[msg];
    size_t n = 0;
    const size_t cap = sizeof recbuf;
    auto put = [&](const char *s, size_t k) {
        if (k > cap - 1 - n)
            k = cap - 1 - n;
        std::memcpy(recbuf + n, s, k);
        n += k;
    };
    auto fmt = [&](int k) {
        if (k > 0)
            n += (size_t)k < cap - n ? (size_t)k : cap - 1 - n;
    };

    fmt(std::snprintf(recbuf, cap, "%c%s%c%s%cQVCC_%05d%c%lu%c", '@', fname, 1, errStatusStr[level], 1, msg + 1,
                      1, flineno, 1));
    put(line, at);
    put("!!!!", 4);
    put(line + at, len - at);
    put("\001", 1);
    fmt(std::snprintf(recbuf + n, cap - n, "%c%s%c", 1, e.category == 0 ? "CodeSet" : "Portability", 1));
    va_list ap;
    va_start(ap, msg);
    fmt(std::vsnprintf(recbuf + n, cap - n, e.format, ap));
    va_end(ap);
    if (e.category == 0)
        fmt(std::snprintf(recbuf + n, cap - n, "%c%c%s%c%s", 1, 1, "CodeSet", 1,
                          "the code point for this character may change on some systems"));
    put("\n", 1);
    std::fwrite(recbuf, 1, n, stderr);
}

static void outident(const char *key, const char *file, const char *name, unsigned long ln)
{
    if (symbols == 0 && fpout != nullptr)
        std::fprintf(fpout, "%s\t%s\t%3lu\t%3lu\t%s\n", key, file, ln, ln, name);
}

// Message 3 onwards may sit after the character that follows a construct;
// that character may be the end of the text, past which no position exists.
static inline const char *after(const char *p)
{
    return *p ? p + 1 : p;
}

static int lookupKeyword()
{
    unsigned char first = (unsigned char)ident[0];
    if (first < 'a' || first > 'z')
        return 0;
    const Keyword *k = keywords[first - 'a'];
    if (k == nullptr)
        return 0;
    for (; k->word != nullptr; ++k)
        if (std::strcmp(k->word, ident) == 0)
            return k->code;
    return 0;
}

// Reads the identifier that starts with c (at p - 1) into ident, cut at 255
// characters; returns the position after it.
static const char *readident(int c, const char *p, int *code)
{
    size_t n = 0;
    ident[n++] = (char)c;
    for (; isidentchar(inv(*p)); ++p)
        if (n < sizeof ident - 1)
            ident[n++] = *p;
    ident[n] = '\0';
    *code = lookupKeyword();
    if (*code > KW_LASTC)
        qverror(after(p), MSG_CPLUSPLUS, ident);
    return p;
}

// Reads the token that starts with c (at p - 1) up to the next punctuation
// character into token, cut at 255 characters; returns the position of the
// character that ended it. The newline ends it too, so that it never reaches
// a record.
static const char *readtoken(int c, const char *p)
{
    size_t n = 0;
    token[n++] = (char)c;
    for (; *p != '\0' && *p != '\n' && !std::ispunct(inv(*p)); ++p)
        if (n < sizeof token - 1)
            token[n++] = *p;
    token[n] = '\0';
    return p;
}

static int checkFunc(int *found)
{
    *found = 0;
    for (int i = 0; fdfuncs[i] != nullptr; ++i)
        if (std::strcmp(fdfuncs[i], ident) == 0) {
            *found = i + 1;
            break;
        }
    return *found;
}

// --- Directive lines -------------------------------------------------------

static inline const char *skipblanks(const char *p)
{
    while (isblanktab(inv(*p)))
        ++p;
    return p;
}

// p is after the '#'. Handles define and line; returns where it stopped.
static const char *directive(const char *p)
{
    p = skipblanks(p);
    if (!std::isalpha(inv(*p)))
        return p;
    int code;
    p = readident(*p, p + 1, &code);
    if (std::strcmp(ident, "define") == 0) {
        p = skipblanks(p);
        if (isidentstart(inv(*p))) {
            p = readident(*p, p + 1, &code);
            if (inv(*p) == '(')
                outident("dm", srcname, ident, (unsigned long)lineno);
        }
    } else if (std::strcmp(ident, "line") == 0) {
        p = skipblanks(p);
        if (std::isdigit(inv(*p))) {
            unsigned long n = 0;
            for (; std::isdigit(inv(*p)); ++p)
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

// On directive lines only comment delimiters count.
static void directiveComments(ScanState &st, const char *p)
{
    bool hascomment = st.comment != 0;
    if (!st.comment) {
        for (; *p != '\0'; ++p)
            if (inv(p[0]) == '/' && inv(p[1]) == '*')
                break;
        if (*p != '\0') {
            st.comment = 1;
            hascomment = true;
            p += 2;
        }
    }
    if (st.comment) {
        for (; *p != '\0'; ++p)
            if (inv(p[0]) == '*' && inv(p[1]) == '/') {
                st.comment = 0;
                break;
            }
    }
    if (hascomment)
        ++st.both;
    else
        ++st.code;

    size_t len = std::strlen(line);
    while (len > 0 && (line[len - 1] == '\n' || isblanktab(inv(line[len - 1]))))
        --len;
    st.directive = len > 0 && islocal(line[len - 1], '\\');
}

// --- The main scan -----------------------------------------------------------

// Literal rule 3: the text character at p.
static inline void literalChar(ScanState &st, const char *p)
{
    unsigned char c = inv(*p);
    if (isblanktab(c)) {
        st.blankseen = 1;
    } else if (c == '/') {
        st.slashseen = 1;
    } else if (isvariant(c)) {
        qverror(p + 1, MSG_VARIANT, *p);
        st.lastnp = (unsigned char)*p;
    } else if (!(std::isalnum(c) || c == '.' || c == '_' || c == '-')) {
        st.lastnp = (unsigned char)*p;
    }
}

// The literal's closing quote is at p.
static void closeLiteral(ScanState &st, const char *p)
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
static const char *literal(ScanState &st, const char *p)
{
    if (islocal(*p, '\\')) {
        const char *e = p + 1;
        if (*e == '\0' || *e == '\n')
            return e + std::strlen(e); // continues on the next line
        if (inv(*e) == st.quote)
            return e + 1;
        if (islocal(*e, '\\')) {
            qverror(e + 1, MSG_VARIANT, *e);
            literalChar(st, e);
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
        literalChar(st, e);
        return e + 1;
    }
    if (inv(*p) == st.quote) {
        closeLiteral(st, p);
        return p + 1;
    }
    literalChar(st, p);
    return p + 1;
}

static void identifierRules(ScanState &st, int k)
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
                    outident("def", srcname, ident, (unsigned long)lineno);
            }
        }
        break;
    case 7:
        if (st.brace == st.decldepth)
            lexstate = 8;
        break;
    case 8:
        if (st.brace == st.decldepth && k == 0)
            outident("def", srcname, ident, (unsigned long)lineno);
        break;
    default:
        break;
    }
}

static void remember(int ln)
{
    std::memcpy(saveident, ident, sizeof ident);
    savelineno = ln;
}

// One step of code at p (outside comments and literals); returns the next
// position.
static const char *code(ScanState &st, const char *p)
{
    unsigned char c = inv(*p);
    const char *next = p + 1;
    bool setprev = true;
    bool made4 = false;

    switch (c) {
    case ' ':
    case '\t':
    case '\n':
        return next;
    case '"':
        st.quote = '"';
        st.text = next;
        break;
    case '\'':
        if (!std::isdigit(inv(*next)) && *next != '\0' && *next != '\n') {
            if (st.prevsig == '<' || st.prevsig == '>' || st.prevsig == '+' || st.prevsig == '-')
                qverror(next, MSG_RHS, *next);
            else if (st.prevsig == '[')
                qverror(next, MSG_INDEX, *next);
        }
        st.quote = '\'';
        st.text = next;
        break;
    case '+':
    case '-':
    case '<':
    case '>':
        if (inv(*next) == c || inv(*next) == '=')
            ++next;
        if (st.prevsig == '\'')
            qverror(next, MSG_LHS, st.constchar);
        break;
    case '(':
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
    case ')':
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
    case ',':
        if (lexstate == 4)
            lexstate = 1;
        break;
    case ';':
        if (lexstate == 1 || lexstate == 4)
            lexstate = 0;
        else if ((lexstate == 6 || lexstate == 7 || lexstate == 8) && st.brace == st.decldepth)
            lexstate = 0;
        break;
    case '=':
        if (st.brace == st.decldepth && lexstate != 0)
            lexstate = 1;
        break;
    case '{':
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
    case '}':
        if (p == line)
            st.brace = 0;
        else
            --st.brace;
        break;
    case '[':
    case ']':
        break;
    default:
        if (c == '/' && inv(*next) == '*') {
            st.comment = 1;
            st.commentseen = 1;
            return next + 1;
        }
        if (isidentstart(c)) {
            if (lexstate == 9 || lexstate == 10)
                lexstate = 0;
            int k;
            next = readident(*p, next, &k);
            identifierRules(st, k);
            st.prevsig = IDENTIFIER;
            setprev = false;
        } else if (std::isdigit(c)) {
            if (lexstate == 9) {
                lexstate = 0;
            } else if (lexstate == 10) {
                if (check_filedes != 0) {
                    next = readtoken(*p, next);
                    qverror(next, MSG_FILEDES, token);
                }
                lexstate = 0;
            }
        } else if (lexstate == 9) {
            lexstate = 0;
        }
        break;
    }

    if (setprev)
        st.prevsig = c;
    if (lexstate == 4 && !made4)
        lexstate = 5;
    if (c != '{' && c != '}')
        st.codeseen = 1;
    return next;
}

static void mainScan(ScanState &st)
{
    const char *p = line;
    if (st.quote) {
        // A literal continued from an earlier line is examined as the text
        // of its last line.
        st.text = line;
        st.blankseen = st.slashseen = st.lastnp = 0;
    }
    while (*p != '\0') {
        if (st.comment) {
            if (inv(p[0]) == '*' && inv(p[1]) == '/') {
                st.comment = 0;
                p += 2;
            } else {
                ++p;
            }
        } else if (st.quote) {
            p = literal(st, p);
        } else {
            p = code(st, p);
        }
    }
    if (st.quote)
        return; // a line that ends inside a literal is not counted
    if (st.codeseen)
        ++(st.commentseen ? st.both : st.code);
    else
        ++(st.commentseen ? st.commentonly : st.blank);
}

// Reads one physical line, at most 2047 characters of it, into line; drops
// the rest. Returns false at end of file.
static bool readline(FILE *fp)
{
    size_t n = 0;
    int ch = 0;
    while (n < sizeof line - 1 && (ch = getc_unlocked(fp)) != EOF) {
        line[n++] = (char)ch;
        if (ch == '\n')
            break;
    }
    line[n] = '\0';
    if (n == 0)
        return false;
    if (line[n - 1] != '\n' && ch != EOF)
        while ((ch = getc_unlocked(fp)) != EOF && ch != '\n')
            ;
    return true;
}

int cscan(const char *file, const char *symfile)
{
    // Without a first qvcc command the tables would be all zero.
    qv_invariantinit();

    FILE *fp = std::fopen(file, "r");
    if (fp == nullptr)
        return 1;
    fpout = nullptr;
    if (symbols == 0) {
        fpout = std::fopen(symfile, "w");
        if (fpout == nullptr) {
            std::fclose(fp);
            return 1;
        }
    }
    srcname = file;
    std::snprintf(fname, sizeof fname, "%s", file);
    lineno = 0;
    flineno = 0;
    lexstate = 0;

    ScanState st{};
    while (readline(fp)) {
        ++lineno;
        ++flineno;
        st.codeseen = 0;
        st.commentseen = st.comment;
        if (st.directive)
            directiveComments(st, line);
        else if (st.quote || st.comment)
            mainScan(st);
        else if (islocal(line[0], '#')) {
            st.directive = 1;
            directiveComments(st, directive(line + 1));
        } else
            mainScan(st);
    }

    int result = 0;
    if (std::fclose(fp) != 0)
        result = 1;
    if (fpout != nullptr) {
        if (std::fclose(fpout) != 0)
            result = 1;
        fpout = nullptr;
    }
    std::fprintf(stderr, "%c%s%cLineCounts%c%d %d %d %d\n", '@', file, 1, 1, st.code, st.commentonly, st.both,
                 st.blank);
    return result;
}
