#include "symfile.h"

#include <algorithm>
#include <cstring>

static void number(std::string &out, unsigned long n, int width)
{
    char digits[24];
    int k = 0;
    do {
        digits[k++] = (char)('0' + n % 10);
        n /= 10;
    } while (n != 0);
    for (int i = k; i < width; i++)
        out += ' ';
    while (k > 0)
        out += digits[--k];
}

void symFileLine(std::string &out, const char *key, const char *file, unsigned long line, unsigned long column,
                 int width, const char *ident, const char *rest)
{
    size_t start = out.size();
    out += key;
    out += '\t';
    out += file;
    out += '\t';
    number(out, line, width);
    out += '\t';
    number(out, column, width);
    out += '\t';
    out += ident;
    // The rest ends where the line must, before its newline; a cut rest
    // would otherwise come back as a line of its own and fail the load.
    size_t end = start + SYMFILE_LINE_MAX - 1;
    if (rest != nullptr && *rest != '\0' && out.size() + 1 < end) {
        size_t len = std::strlen(rest), take = std::min(len, end - out.size() - 1);
        while (take > 0 && take < len && (static_cast<unsigned char>(rest[take]) & 0xC0) == 0x80)
            take--;
        if (take > 0) {
            out += '\t';
            size_t at = out.size();
            out.append(rest, take);
            for (size_t i = at; i < out.size(); i++)
                if (out[i] == '\n' || out[i] == '\r')
                    out[i] = ' ';
        }
    }
    out += '\n';
}

void symFileShortLine(std::string &out, const char *key, const char *file, unsigned long line, const char *field)
{
    out += key;
    out += '\t';
    out += file;
    out += '\t';
    number(out, line, 0);
    out += '\t';
    out += field;
    out += '\n';
}
