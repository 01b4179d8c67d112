// Reads the words of the check driver. Each word has one meaning, listed in
// the README; a word that is not one of them fails the run, so that a driver
// and a checker that disagree are noticed at once.
#include "options.h"
#include "words.h"

#include "modeltable.h"

#include <cstdlib>
#include <cstring>

static bool startsWith(const std::string &word, const char *prefix)
{
    return word.compare(0, std::strlen(prefix), prefix) == 0;
}

static std::string unknown(const std::string &word)
{
    return "unknown option '" + word + "'";
}

// -Wc,<front-end option>: the symbol file and the error limit.
static std::string frontEndWord(const std::string &word, TchkOptions &opts)
{
    std::string rest = word.substr(4);
    if (startsWith(rest, "-dumpulm=")) {
        opts.symbolFile = rest.substr(9);
        if (opts.symbolFile.empty())
            return "option '" + word + "' names no symbol file";
        return "";
    }
    if (startsWith(rest, "-E") && rest.size() > 2) {
        char *end = nullptr;
        long n = std::strtol(rest.c_str() + 2, &end, 10);
        if (*end != '\0' || n < 0 || n > 100000)
            return "bad error limit in '" + word + "'";
        opts.errorLimit = static_cast<int>(n);
        return "";
    }
    return unknown(word);
}

// -X:name=status[,name=status...] or -X<mode>. gnuc=<version> is not a
// check: the gcc version the front end claims to be.
static std::string checkWord(const std::string &word, TchkOptions &opts)
{
    if (word.size() == 2)
        return "option '-X' names no compilation mode";
    if (word[2] != ':') {
        opts.modes.push_back(word.substr(2));
        return "";
    }
    std::string list = word.substr(3);
    size_t start = 0;
    bool any = false;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos)
            comma = list.size();
        std::string item = list.substr(start, comma - start);
        start = comma + 1;
        if (item.empty())
            continue;
        size_t eq = item.find('=');
        if (eq == std::string::npos)
            return "missing '=' in check '" + item + "'";
        std::string name = item.substr(0, eq), status = item.substr(eq + 1);
        if (name == "gnuc") {
            if (!qv_gnucVersionWord(status))
                return "bad gcc version '" + status + "'";
            opts.gnucVersion = status;
            any = true;
            continue;
        }
        if (!checkWordIn(tchk_checks, name.c_str()))
            return "unknown check '" + name + "'";
        if (!checkWordIn(check_status, status.c_str()))
            return "unknown check status '" + status + "'";
        opts.checks[name] = status;
        any = true;
    }
    if (!any)
        return "option '" + word + "' names no check";
    return "";
}

// -isystem<dir>, -iquote<dir>, -idirafter<dir>: search directories of their
// own kinds, which the front end takes as written. Answers the length of the
// word's name, 0 for another word.
static size_t includeDirWord(const std::string &w)
{
    for (const char *name : {"-isystem", "-iquote", "-idirafter"})
        if (startsWith(w, name))
            return std::strlen(name);
    return 0;
}

std::string parseOptions(int argc, const char *const argv[], TchkOptions &opts)
{
    for (int i = 1; i < argc; ++i) {
        std::string w = argv[i];
        // Words whose argument is the next word.
        auto next = [&](std::string &into) -> std::string {
            if (i + 1 >= argc)
                return "option '" + w + "' needs an argument";
            into = argv[++i];
            return "";
        };
        std::string problem, arg;
        if (w.empty() || w[0] != '-') {
            opts.linkFiles.push_back(w);
        } else if (startsWith(w, "-Wc,")) {
            problem = frontEndWord(w, opts);
        } else if (w == "-im") {
            opts.interModule = true;
        } else if (w == "-H") {
            opts.headers = true;
        } else if (w == "-k") {
            problem = next(opts.input);
        } else if (w == "-vb") {
            opts.verbose = true;
        } else if (w == "-keep_errors") {
            opts.keepErrors = true;
        } else if (startsWith(w, "-X")) {
            problem = checkWord(w, opts);
        } else if (startsWith(w, "-Y")) {
            opts.profile = w.substr(2);
            if (opts.profile.empty())
                problem = "option '-Y' names no profile";
        } else if (startsWith(w, "-D") || startsWith(w, "-U") || startsWith(w, "-I") ||
                   startsWith(w, "-A")) {
            if (w.size() == 2)
                problem = "option '" + w + "' needs an argument";
            else
                opts.frontEnd.push_back(w);
        } else if (size_t k = includeDirWord(w)) {
            if (w.size() == k)
                problem = "option '" + w + "' needs an argument";
            else
                opts.frontEnd.push_back(w);
        } else if (startsWith(w, "-B")) {
            if (w.size() == 2)
                problem = "option '-B' needs an argument";
            else
                opts.envDirs.push_back(w.substr(2));
        } else if (w == "-C") {
            opts.comments = true;
        } else if (w == "-w") {
            opts.noWarnings = true;
        } else if (startsWith(w, "-e") || startsWith(w, "-f")) {
            if (w.size() == 2)
                problem = "option '" + w + "' needs an argument";
            else
                (w[1] == 'e' ? opts.before : opts.after).push_back(w.substr(2));
        } else if (w == "-o") {
            problem = next(opts.output);
        } else if (w == "-nepc") {
            opts.noExtraPortability = true;
        } else if (w == "-not_ansi") {
            opts.notAnsi = true;
        } else if (w == "-tidy") {
            opts.tidy = true;
        } else if (w == "-startup") {
            problem = next(arg);
            if (problem.empty())
                opts.startup.push_back(arg);
        } else if (w == "-temp") {
            problem = next(opts.tempDir);
        } else if (w == "-data_models") {
            problem = next(arg);
            if (problem.empty())
                problem = parseModels(arg, opts.dataModels);
        } else {
            problem = unknown(w);
        }
        if (!problem.empty())
            return problem;
    }
    if (!opts.input.empty() && !opts.linkFiles.empty())
        return "unexpected operand '" + opts.linkFiles[0] + "' beside -k";
    if (opts.input.empty() && opts.linkFiles.empty())
        return "no input file";
    return "";
}
