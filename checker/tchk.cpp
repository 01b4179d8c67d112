// The checker started by qvcc: in a per-file run (-k FILE) it parses the file
// with the C front end and writes its symbol file and link file; in the link
// run it reads the link files of all checked files. Problems of the checker
// itself are lines beginning "tchk:" on standard error; it exits 0 whenever
// it ran, whatever it found in the program.
#include "envfiles.h"
#include "frontend.h"
#include "indexer.h"
#include "linkfile.h"
#include "options.h"
#include "standards.h"
#include "symwriter.h"

#include <unistd.h>

#include <cstdio>
#include <string>

static int toolError(const std::string &problem, int status = 1)
{
    std::fprintf(stderr, "tchk: %s\n", problem.c_str());
    std::fflush(stderr);
    return status;
}

static std::string currentDirectory()
{
    std::vector<char> buf(4096);
    while (getcwd(buf.data(), buf.size()) == nullptr) {
        if (buf.size() > (1u << 20))
            return "";
        buf.resize(buf.size() * 2);
    }
    return buf.data();
}

// With -im, the link file beside the input, or the -o file.
static std::string writeLink(const TchkOptions &opts, const LinkFile &link, std::vector<std::string> &written)
{
    if (!opts.interModule)
        return "";
    std::string k = opts.output.empty() ? linkName(opts.input) : opts.output;
    written.push_back(k);
    return writeLinkFile(k, link);
}

// Checks one file. Answers an empty text, or the problem.
static std::string checkFile(const TchkOptions &opts, const ModeInfo &mode, const StandardSet &standards,
                             std::vector<std::string> &written)
{
    FrontEnd fe;
    std::string problem = feParse(fe, opts, mode, opts.input);
    if (opts.verbose) {
        std::printf("tchk: front end:");
        for (const std::string &a : fe.args)
            std::printf(" %s", a.c_str());
        std::printf(" %s\n", opts.input.c_str());
    }
    if (!problem.empty()) {
        feClose(fe);
        return problem;
    }
    // A fatal error ends the front end early: what it saw is not the
    // program, and the post-scanner's own symbol file serves better.
    // The link step still expects the file's link file: it gets one without
    // entries.
    SymWriter sym;
    LinkFile link;
    link.source = opts.input;
    if (fe.fatal && !opts.keepErrors) {
        if (opts.verbose)
            std::printf("tchk: %s: fatal error in the front end, no symbol file\n", opts.input.c_str());
        feClose(fe);
        return writeLink(opts, link, written);
    }
    if (!opts.symbolFile.empty()) {
        problem = symOpen(sym, opts.symbolFile);
        if (!problem.empty()) {
            feClose(fe);
            return problem;
        }
        written.push_back(opts.symbolFile);
    }
    IndexSettings settings;
    settings.headers = opts.headers;
    settings.cwd = currentDirectory();
    settings.hidden = fe.startupFile;
    indexUnit(fe.tu, settings, standards, sym, link);
    feClose(fe);
    problem = symClose(sym);
    if (!problem.empty())
        return problem;
    if (opts.verbose)
        std::printf("tchk: %s: %lu symbol lines, %u front-end errors\n", opts.input.c_str(), sym.lines, fe.errors);
    return writeLink(opts, link, written);
}

int main(int argc, char *argv[])
{
    TchkOptions opts;
    std::string problem = parseOptions(argc, argv, opts);
    if (!problem.empty())
        return toolError(problem, 2);
    std::vector<std::string> dirs = envDirectories(opts.envDirs, argv[0]);
    ModeInfo mode;
    for (const std::string &m : opts.modes) {
        mode = ModeInfo();
        if (!(problem = readMode(dirs, m, mode)).empty())
            return toolError(problem);
    }
    if (opts.input.empty()) {
        problem = linkRun(opts.linkFiles, opts.output, opts.verbose);
        return problem.empty() ? 0 : toolError(problem);
    }
    StandardSet standards;
    if (!(problem = loadStandards(dirs, standards)).empty())
        return toolError(problem);
    if (!opts.profile.empty()) {
        ProfileInfo profile;
        if (!(problem = readProfile(dirs, opts.profile, profile)).empty())
            return toolError(problem);
        for (const std::string &s : profile.standards) {
            bool known = false;
            for (const StandardList &l : standards.standards)
                known = known || l.name == s;
            if (!known)
                return toolError("profile '" + opts.profile + "' names the unknown standard '" + s + "'");
        }
    }
    std::vector<std::string> written;
    problem = checkFile(opts, mode, standards, written);
    if (problem.empty())
        return 0;
    if (opts.tidy)
        for (const std::string &f : written)
            unlink(f.c_str());
    return toolError(problem);
}
