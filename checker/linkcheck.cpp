#include "linkcheck.h"

#include "diagnostics.h"
#include "tchk_entries.h"

#include <cstring>
#include <map>
#include <set>

namespace {

std::string squeeze(const std::string &t)
{
    std::string r;
    for (char c : t)
        if (c != ' ')
            r += c;
    return r;
}

// "int (int, char *)" -> result "int", parameters "(int,char*)".
bool splitFunction(const std::string &t, std::string &result, std::string &params)
{
    if (t.empty() || t.back() != ')')
        return false;
    int depth = 0;
    for (size_t i = t.size(); i-- > 0;) {
        if (t[i] == ')')
            ++depth;
        else if (t[i] == '(' && --depth == 0) {
            result = t.substr(0, i);
            params = t.substr(i);
            return !result.empty() && result.back() != '*' && result.back() != '(';
        }
    }
    return false;
}

bool builtin(const std::string &name)
{
    for (const char *prefix : {"__builtin_", "__sync_", "__atomic_", "__c11_atomic_"})
        if (name.compare(0, std::strlen(prefix), prefix) == 0)
            return true;
    return false;
}

struct Place {
    const LinkEntry *e;
    std::string file;   // as the record names it
    const std::string *source;
};

std::string resolve(const LinkFile &lf, const LinkEntry &e, const std::string &cwd)
{
    std::string path = e.file;
    if (path.empty() || path[0] != '/') {
        size_t slash = lf.source.rfind('/');
        if (slash != std::string::npos)
            path = lf.source.substr(0, slash + 1) + path;
    }
    return shownName(path, cwd);
}

void add(Findings &out, bool error, const Place &p, int entry, const std::vector<FindingParam> &params)
{
    addAt(out, error ? LEVEL_CHECK : LEVEL_WARN, p.file, p.e->line, p.e->column, entry, params);
}

} // namespace

bool linkTypesAgree(const std::string &a, const std::string &b)
{
    std::string x = squeeze(a), y = squeeze(b);
    if (x == y)
        return true;
    std::string rx, px, ry, py;
    if (splitFunction(x, rx, px) && splitFunction(y, ry, py))
        return rx == ry && (px == "()" || py == "()");
    size_t bx = x.rfind('['), by = y.rfind('[');
    if (bx != std::string::npos && by != std::string::npos && x.back() == ']' && y.back() == ']' &&
        x.compare(0, bx, y, 0, by) == 0)
        return x.compare(bx, std::string::npos, "[]") == 0 || y.compare(by, std::string::npos, "[]") == 0;
    return false;
}

void linkChecks(const std::vector<LinkFile> &files, const StandardSet &standards, const std::string &cwd,
                Findings &out)
{
    std::map<std::string, std::vector<Place>> defs, decls, uses;
    std::vector<std::string> order;  // names in the order first met
    for (const LinkFile &lf : files) {
        for (const LinkEntry &e : lf.entries) {
            Place p{&e, resolve(lf, e, cwd), &lf.source};
            auto &into = e.kind == 'D' ? defs : e.kind == 'r' ? uses : decls;
            if (!defs.count(e.name) && !decls.count(e.name) && !uses.count(e.name))
                order.push_back(e.name);
            into[e.name].push_back(p);
            if (e.kind == 'i')
                uses[e.name].push_back(p);
        }
    }
    for (const std::string &name : order) {
        auto d = defs.find(name);
        if (d != defs.end()) {
            // One definition per program: later ones in other files are extra.
            const Place &first = d->second[0];
            std::set<std::string> sources = {*first.source};
            for (const Place &p : d->second)
                if (sources.insert(*p.source).second)
                    add(out, true, p, QVE_TCHK_LINK_MULTIPLE,
                        {textParam(name), textParam(first.file), numberParam(first.e->line)});
        } else if (uses.count(name) && !standards.names.count(name) && !builtin(name)) {
            add(out, false, uses[name][0], QVE_TCHK_LINK_UNDEFINED, {textParam(name)});
        }
        // Types: every declaration and every other definition against the
        // first definition, or against the first declaration.
        std::vector<const Place *> typed;
        if (d != defs.end())
            for (const Place &p : d->second)
                typed.push_back(&p);
        auto dc = decls.find(name);
        if (dc != decls.end())
            for (const Place &p : dc->second)
                typed.push_back(&p);
        if (typed.empty())
            continue;
        const Place &ref = *typed[0];
        std::set<std::string> reported;
        for (const Place *p : typed) {
            if (*p->source == *ref.source || linkTypesAgree(p->e->type, ref.e->type) ||
                !reported.insert(*p->source).second)
                continue;
            add(out, true, *p, QVE_TCHK_LINK_TYPES,
                {textParam(name), textParam(p->e->type), textParam(ref.e->type), textParam(ref.file),
                 numberParam(ref.e->line)});
        }
    }
}
