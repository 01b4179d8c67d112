#include "settings.h"

#include <cctype>
#include <fstream>
#include <sstream>

static bool space(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

std::string SettingLine::rest(size_t k) const
{
    size_t i = 0;
    for (size_t w = 0; w <= k; w++) {
        while (i < text.size() && space(text[i]))
            i++;
        if (w == k)
            break;
        while (i < text.size() && !space(text[i]))
            i++;
    }
    return text.substr(i);
}

std::string readSettingLines(const std::string &path, const std::string &what,
                             const std::function<std::string(const SettingLine &)> &take)
{
    std::ifstream in(path);
    if (!in)
        return "cannot read " + what + "'" + path + "'";
    std::string text;
    for (int n = 1; std::getline(in, text); ++n) {
        SettingLine line{text, {}, n};
        for (size_t i = 0; i < text.size();) {
            while (i < text.size() && space(text[i]))
                i++;
            size_t start = i;
            while (i < text.size() && !space(text[i]))
                i++;
            if (i > start)
                line.words.emplace_back(text, start, i - start);
        }
        if (line.words.empty() || line.words[0][0] == '#')
            continue;
        std::string problem = take(line);
        if (!problem.empty())
            return path + ":" + std::to_string(n) + ": " + problem;
    }
    return "";
}

int compareVersions(const std::string &a, const std::string &b)
{
    std::istringstream x(a), y(b);
    for (;;) {
        long p = -1, q = -1;
        x >> p;
        y >> q;
        if (p != q)
            return p < q ? -1 : 1;
        if (p < 0)
            return 0;
        x.ignore(1);
        y.ignore(1);
    }
}
