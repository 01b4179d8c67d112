#include "symwriter.h"

#include "symfile.h"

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
    w.buffer.clear();
    symFileLine(w.buffer, key, file.c_str(), line, column, 0, ident.c_str(), rest.c_str());
    std::fwrite(w.buffer.data(), 1, w.buffer.size(), w.out);
    ++w.lines;
}

void symShortLine(SymWriter &w, const char *key, const std::string &file, unsigned line,
                  const std::string &field)
{
    if (w.out == nullptr)
        return;
    w.buffer.clear();
    symFileShortLine(w.buffer, key, file.c_str(), line, field.c_str());
    std::fwrite(w.buffer.data(), 1, w.buffer.size(), w.out);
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
