// Format: a first line "tchk-link 1", a line "source PATH", then one line per
// entry: kind, name, file, line, column and type, separated by tabs.
#include "linkfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

static const char LINK_MAGIC[] = "tchk-link 1";

std::string linkName(const std::string &input)
{
    size_t slash = input.rfind('/');
    size_t dot = input.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        return input.substr(0, dot) + ".k";
    return input + ".k";
}

std::string writeLinkFile(const std::string &path, const LinkFile &lf)
{
    std::FILE *f = std::fopen(path.c_str(), "w");
    if (f == nullptr)
        return "cannot create link file '" + path + "': " + std::strerror(errno);
    std::fprintf(f, "%s\nsource\t%s\n", LINK_MAGIC, lf.source.c_str());
    for (const LinkEntry &e : lf.entries)
        std::fprintf(f, "%c\t%s\t%s\t%u\t%u\t%s\n", e.kind, e.name.c_str(), e.file.c_str(), e.line,
                     e.column, e.type.c_str());
    bool bad = std::ferror(f) != 0;
    if (std::fclose(f) != 0 || bad)
        return "cannot write link file '" + path + "'";
    return "";
}

std::string readLinkFile(const std::string &path, LinkFile &lf)
{
    std::ifstream in(path);
    if (!in)
        return "cannot read link file '" + path + "': " + std::strerror(errno);
    std::string line;
    if (!std::getline(in, line) || line != LINK_MAGIC)
        return "'" + path + "' is not a link file";
    if (!std::getline(in, line) || line.compare(0, 7, "source\t") != 0)
        return "'" + path + "': line 2: no source line";
    lf.source = line.substr(7);
    for (int n = 3; std::getline(in, line); ++n) {
        std::vector<std::string> f;
        std::istringstream s(line);
        for (std::string field; std::getline(s, field, '\t');)
            f.push_back(field);
        if (f.size() == 5)
            f.emplace_back();
        LinkEntry e;
        char *end1 = nullptr, *end2 = nullptr;
        if (f.size() != 6 || f[0].size() != 1 || std::strchr("Ddir", f[0][0]) == nullptr || f[1].empty())
            return "'" + path + "': line " + std::to_string(n) + ": bad entry";
        unsigned long ln = std::strtoul(f[3].c_str(), &end1, 10), col = std::strtoul(f[4].c_str(), &end2, 10);
        if (*end1 != '\0' || *end2 != '\0' || f[3].empty() || f[4].empty())
            return "'" + path + "': line " + std::to_string(n) + ": bad position";
        e.kind = f[0][0];
        e.name = f[1];
        e.file = f[2];
        e.line = static_cast<unsigned>(ln);
        e.column = static_cast<unsigned>(col);
        e.type = f[5];
        lf.entries.push_back(e);
    }
    return "";
}

std::string linkRun(const std::vector<std::string> &files, const std::string &output, bool verbose,
                    std::vector<LinkFile> &read)
{
    LinkFile all;
    for (const std::string &path : files) {
        LinkFile lf;
        std::string problem = readLinkFile(path, lf);
        if (!problem.empty())
            return problem;
        if (verbose)
            std::printf("tchk: linking %s (%zu entries)\n", path.c_str(), lf.entries.size());
        if (all.source.empty())
            all.source = lf.source;
        all.entries.insert(all.entries.end(), lf.entries.begin(), lf.entries.end());
        read.push_back(std::move(lf));
    }
    if (!output.empty())
        return writeLinkFile(output, all);
    return "";
}
