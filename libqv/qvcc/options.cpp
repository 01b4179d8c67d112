#include "qvcc/options.h"

#include <cstring>

#include "qvcc/driver.h"

const char optchr[] = "A:B:CcD:d+E>e:f:gH>I:i+L<l<n+O(o:P>p>q+S>s+t+U:V>v+W>wX:Y:";

// Matched on the whole name; the first match wins.
const char *const optstr[] = {
    "+data_models", "*nepc", "*not_ansi", "+idirafter", "+include", "+iquote", "+isystem", ">q", ">quiet",
    ">show_env", "+startup", "<target", "+temp", "*tidy", "*v", "*vb", "*verbose", ">version",
    nullptr,
};

static const char markers[] = ":;><(+";

static bool warnable(const GetoptState *s)
{
    return s->qvcc_opterr && !s->colon;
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
    const char *name = argv[s->qvcc_optind] + 1;
    for (const char *const *e = longopts; *e != nullptr; ++e) {
        const char *entry = *e;
        if (entry[0] == '\0' || entry[1] != s->qvcc_optopt || std::strcmp(entry + 1, name) != 0)
            continue;
        s->optpos = 0;
        int kind = entry[0];
        switch (kind) {
        case '*':
            s->qvcc_optstr = name;
            s->qvcc_optind++;
            return '*';
        case '>':
            s->qvcc_optind++;
            return '>';
        case '+':
        case '<':
            if (kind == '+')
                s->qvcc_optstr = name;
            s->qvcc_optind++;
            // A word past the end of the vector is missing, never read.
            s->qvcc_optarg = s->qvcc_optind < argc ? argv[s->qvcc_optind] : nullptr;
            s->qvcc_optind++;
            if (s->qvcc_optind <= argc && s->qvcc_optarg != nullptr && s->qvcc_optarg[0] != '-')
                return kind;
            s->qvcc_optind--;
            if (warnable(s))
                qvccwarn(s->messages, "Option -%s requires argument", name);
            return '?';
        default:
            break;
        }
    }
    s->qvcc_optind++;
    s->optpos = 0;
    if (warnable(s))
        qvccwarn(s->messages, "Unknown option -%s", name);
    return '?';
}

int __getopt(int argc, const char *const *argv, const char *opts, const char *const *longopts,
             GetoptState *s)
{
    if (s->qvcc_optind == 0) {
        s->qvcc_optind = 1;
        s->optpos = 0;
    }
    s->colon = opts[0] == ':';
    if (s->qvcc_optind >= argc) {
        s->optpos = 0;
        return -1;
    }
    const char *word = argv[s->qvcc_optind];
    if (s->optpos == 0) {
        if (word == nullptr || word[0] != '-')
            return -1;
        if (word[1] == '\0') {
            if (std::strchr(opts, '-') == nullptr)
                return -1;
            s->qvcc_optind++;
            return '-';
        }
        if (std::strcmp(word, "--") == 0) {
            s->qvcc_optind++;
            return -1;
        }
        s->optpos = 1;
    }

    int c = (unsigned char)word[s->optpos++];
    s->qvcc_optopt = c;
    const char *letter = findLetter(opts, c);
    if (letter == nullptr) {
        if (warnable(s))
            qvccwarn(s->messages, "Unknown option -%c", c);
        if (word[s->optpos] == '\0') {
            s->optpos = 0;
            s->qvcc_optind++;
        }
        return '?';
    }

    s->qvcc_optarg = nullptr;
    switch (letter[1]) {
    case ':':
    case ';': {
        const char *rest = word + s->optpos;
        s->qvcc_optarg = rest;
        s->optpos = 0;
        s->qvcc_optind++;
        if (*rest != '\0')
            break;
        if (letter[1] == ';') {
            s->qvcc_optarg = nullptr;
            break;
        }
        if (s->qvcc_optind < argc) {
            s->qvcc_optarg = argv[s->qvcc_optind];
            s->qvcc_optind++;
            break;
        }
        s->qvcc_optarg = nullptr;
        if (warnable(s))
            qvccwarn(s->messages, "Option -%c requires argument", c);
        return s->colon ? ':' : '?';
    }
    case '>':
        s->qvcc_optopt = '>';
        break;
    case '<':
    case '(':
        if (letter[1] == '<' && word[s->optpos] == '\0')
            s->qvcc_optind++; // the next word is the skipped option's argument
        s->optpos = 0;
        s->qvcc_optind++;
        if (s->qvcc_optind >= argc) {
            // A skipped argument missing at the end must not leave the index
            // past the vector: it names the first operand.
            s->qvcc_optind = argc;
            return -1;
        }
        return letter[1];
    case '+':
        s->optpos--;
        if (s->optpos == 1) {
            s->qvcc_optopt = process_special(argc, argv, s, longopts);
        } else {
            qvccwarn(s->messages, "Illegally ganged options '%s'", word);
            s->optpos = 0;
            s->qvcc_optind++;
        }
        break;
    default:
        break;
    }

    if (s->optpos > 0 && word[s->optpos] == '\0') {
        s->optpos = 0;
        s->qvcc_optind++;
    }
    return s->qvcc_optopt;
}

int qvcc_getopt(int argc, const char *const *argv, const char *opts, const char *const *longopts, GetoptState *s)
{
    int c;
    do
        c = __getopt(argc, argv, opts, longopts, s);
    while (c == '<' || c == '>');
    return c;
}
