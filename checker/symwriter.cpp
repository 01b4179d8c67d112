#include "symwriter.h"

#include <cerrno>
#include <cstring>

std::string symOpen(SymWriter &w, const std::string &path)
{
    w.path = path;
    w.out = std::fopen(path.c_str(), "w");
    if (w.out == nullptr)
        return "cannot create symbol file '" + path + "': " + std::strerror(errno);
    return "";
}

void symLine(SymWriter &w, const char *key, const std::string &file, unsigned line, unsigned column,
             const std::string &ident, const std::string &rest)
{
    if (w.out == nullptr)
        return;
    // The reader splits at white space: a rest must stay on its line.
    std::string r = rest;
    for (char &c : r)
        if (c == '\n' || c == '\r')
            c = ' ';
    if (r.empty())
        std::fprintf(w.out, "%s\t%s\t%u\t%u\t%s\n", key, file.c_str(), line, column, ident.c_str());
    else
        std::fprintf(w.out, "%s\t%s\t%u\t%u\t%s\t%s\n", key, file.c_str(), line, column, ident.c_str(),
                     r.c_str());
    ++w.lines;
}

void symShortLine(SymWriter &w, const char *key, const std::string &file, unsigned line,
                  const std::string &field)
{
    if (w.out == nullptr)
        return;
    std::fprintf(w.out, "%s\t%s\t%u\t%s\n", key, file.c_str(), line, field.c_str());
    ++w.lines;
}

std::string symClose(SymWriter &w)
{
    if (w.out == nullptr)
        return "";
    bool bad = std::ferror(w.out) != 0;
    if (std::fclose(w.out) != 0)
        bad = true;
    w.out = nullptr;
    if (bad)
        return "cannot write symbol file '" + w.path + "'";
    return "";
}
