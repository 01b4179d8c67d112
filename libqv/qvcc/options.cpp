#include "qvcc/options.h"

#include <cstring>

#include "qvcc/driver.h"

const char *qvcc_optarg = nullptr;
const char *qvcc_optstr = nullptr;
int qvcc_optind = 1;
int qvcc_opterr = 1;
int qvcc_optopt = 0;

const char optchr[] = "A:B:CcD:d+E>e:f:gH>I:i+L<l<n+O(o:P>p>q+S>s+t+U:V>v+W>wX:Y:";

// Matched on the whole name; the first match wins.
const char *const optstr[] = {
    "+data_models", "*nepc", "*not_ansi", "+idirafter", "+include", "+iquote", "+isystem", ">q", ">quiet",
    ">show_env", "+startup", "<target", "+temp", "*tidy", "*v", "*vb", "*verbose", ">version",
    nullptr,
};

static GetoptState state;
static int colon; // the option string begins with ':'

static const char markers[] = ":;><(+";

static bool warnable(const GetoptState *s)
{
    return s->opterr && !colon;
}

// The marker that follows letter c in opts, '\0' for a plain flag, or
// nullptr when c is not an option letter.
static const char *findLetter(const char *opts, int c)
{
    if (c == '\0' || std::strchr(markers, c) != nullptr)
        return nullptr;
    return std::strchr(opts, c);
}

int process_special(int argc, const char *const *argv, GetoptState *s, const char *const *longopts)
{
    const char *name = argv[s->optind] + 1;
    for (const char *const *e = longopts; *e != nullptr; ++e) {
        const char *entry = *e;
        if (entry[0] == '\0' || entry[1] != s->optopt || std::strcmp(entry + 1, name) != 0)
            continue;
        s->optpos = 0;
        int kind = entry[0];
        switch (kind) {
        case '*':
            s->optstr = name;
            s->optind++;
            return '*';
        case '>':
            s->optind++;
            return '>';
        case '+':
        case '<':
            if (kind == '+')
                s->optstr = name;
            s->optind++;
            // A word past the end of the vector is missing, never read.
            s->optarg = s->optind < argc ? argv[s->optind] : nullptr;
            s->optind++;
            if (s->optind <= argc && s->optarg != nullptr && s->optarg[0] != '-')
                return kind;
            s->optind--;
            if (warnable(s))
                qvccerr(1, "Option -%s requires argument", name);
            return '?';
        default:
            break;
        }
    }
    s->optind++;
    s->optpos = 0;
    if (warnable(s))
        qvccerr(1, "Unknown option -%s", name);
    return '?';
}

int __getopt(int argc, const char *const *argv, const char *opts, const char *const *longopts,
             GetoptState *s)
{
    if (s->optind == 0) {
        s->optind = 1;
        s->optpos = 0;
    }
    colon = opts[0] == ':';
    if (s->optind >= argc) {
        s->optpos = 0;
        return -1;
    }
    const char *word = argv[s->optind];
    if (s->optpos == 0) {
        if (word == nullptr || word[0] != '-')
            return -1;
        if (word[1] == '\0') {
            if (std::strchr(opts, '-') == nullptr)
                return -1;
            s->optind++;
            return '-';
        }
        if (std::strcmp(word, "--") == 0) {
            s->optind++;
            return -1;
        }
        s->optpos = 1;
    }

    int c = (unsigned char)word[s->optpos++];
    s->optopt = c;
    const char *letter = findLetter(opts, c);
    if (letter == nullptr) {
        if (warnable(s))
            qvccerr(1, "Unknown option -%c", c);
        if (word[s->optpos] == '\0') {
            s->optpos = 0;
            s->optind++;
        }
        return '?';
    }

    s->optarg = nullptr;
    switch (letter[1]) {
    case ':':
    case ';': {
        const char *rest = word + s->optpos;
        s->optarg = rest;
        s->optpos = 0;
        s->optind++;
        if (*rest != '\0')
            break;
        if (letter[1] == ';') {
            s->optarg = nullptr;
            break;
        }
        if (s->optind < argc) {
            s->optarg = argv[s->optind];
            s->optind++;
            break;
        }
        s->optarg = nullptr;
        if (warnable(s))
            qvccerr(1, "Option -%c requires argument", c);
        return colon ? ':' : '?';
    }
    case '>':
        s->optopt = '>';
        break;
    case '<':
    case '(':
        if (letter[1] == '<' && word[s->optpos] == '\0')
            s->optind++; // the next word is the skipped option's argument
        s->optpos = 0;
        s->optind++;
        if (s->optind >= argc) {
            // A skipped argument missing at the end must not leave the index
            // past the vector: it names the first operand.
            s->optind = argc;
            return -1;
        }
        return letter[1];
    case '+':
        s->optpos--;
        if (s->optpos == 1) {
            s->optopt = process_special(argc, argv, s, longopts);
        } else {
            qvccerr(1, "Illegally ganged options '%s'", word);
            s->optpos = 0;
            s->optind++;
        }
        break;
    default:
        break;
    }

    if (s->optpos > 0 && word[s->optpos] == '\0') {
        s->optpos = 0;
        s->optind++;
    }
    return s->optopt;
}

int qvcc_getopt(int argc, const char *const *argv, const char *opts, const char *const *longopts)
{
    state.optarg = qvcc_optarg;
    state.optstr = qvcc_optstr;
    state.optind = qvcc_optind;
    state.opterr = qvcc_opterr;
    state.optopt = qvcc_optopt;
    int c;
    do
        c = __getopt(argc, argv, opts, longopts, &state);
    while (c == '<' || c == '>');
    qvcc_optarg = state.optarg;
    qvcc_optstr = state.optstr;
    qvcc_optind = state.optind;
    qvcc_opterr = state.opterr;
    qvcc_optopt = state.optopt;
    return c;
}
