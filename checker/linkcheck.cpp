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

namespace {

// One program's files, in the order of the link run, and what a finding in
// it should say of the program.
struct Program {
    std::vector<const LinkFile *> files;
    bool incomplete = false;   // one of its files was not read to its end
};

// The checks over the files of one program.
void checkProgram(const Program &prog, const StandardSet &standards, const std::string &cwd, Findings &out)
{
    std::map<std::string, std::vector<Place>> defs, decls, uses;
    std::vector<std::string> order;  // names in the order first met
    for (const LinkFile *lf : prog.files) {
        for (const LinkEntry &e : lf->entries) {
            // An implicit declaration in a file the front end did not get
            // through may stand for a declaration it never reached: its
            // guessed type says nothing.
            if (e.kind == 'i' && lf->incomplete)
                continue;
            Place p{&e, resolve(*lf, e, cwd), &lf->source};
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
        } else if (uses.count(name) && !standards.names.count(name) && !builtin(name) && !prog.incomplete) {
            // A file that was not read to its end may define it.
            add(out, false, uses[name][0], QVE_TCHK_LINK_UNDEFINED, {textParam(name)});
        }
        // Types: every declaration and every other definition against the
        // first definition, or against the first declaration. One without
        // a type (the front end found it invalid) agrees with every other.
        std::vector<const Place *> typed;
        if (d != defs.end())
            for (const Place &p : d->second)
                if (!p.e->type.empty())
                    typed.push_back(&p);
        auto dc = decls.find(name);
        if (dc != decls.end())
            for (const Place &p : dc->second)
                if (!p.e->type.empty())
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

bool definesMain(const LinkFile &lf)
{
    for (const LinkEntry &e : lf.entries)
        if (e.kind == 'D' && e.name == "main")
            return true;
    return false;
}

std::string key(const Finding &f)
{
    std::string k = f.file + '\n' + std::to_string(f.line) + '\n' + std::to_string(f.column) + '\n' +
                    std::to_string(f.entry);
    for (const FindingParam &p : f.params)
        k += '\n' + p.text;
    return k;
}

int programVariant(int entry)
{
    switch (entry) {
    case QVE_TCHK_LINK_MULTIPLE:
        return QVE_TCHK_LINK_MULTIPLE_PROGRAM;
    case QVE_TCHK_LINK_UNDEFINED:
        return QVE_TCHK_LINK_UNDEFINED_PROGRAM;
    default:
        return QVE_TCHK_LINK_TYPES_PROGRAM;
    }
}

} // namespace

std::vector<std::vector<size_t>> linkPrograms(const std::vector<LinkFile> &files, bool linkAll)
{
    std::vector<size_t> mains;
    for (size_t i = 0; i < files.size(); ++i)
        if (definesMain(files[i]))
            mains.push_back(i);
    std::vector<std::vector<size_t>> programs;
    if (linkAll || mains.size() <= 1) {
        programs.emplace_back();
        for (size_t i = 0; i < files.size(); ++i)
            programs.back().push_back(i);
        return programs;
    }
    for (size_t m : mains) {
        programs.emplace_back();
        for (size_t i = 0; i < files.size(); ++i)
            if (i == m || !definesMain(files[i]))
                programs.back().push_back(i);
    }
    return programs;
}

void linkChecks(const std::vector<LinkFile> &files, const StandardSet &standards, const std::string &cwd,
                bool linkAll, Findings &out)
{
    std::vector<std::vector<size_t>> programs = linkPrograms(files, linkAll);
    std::vector<Findings> found(programs.size());
    std::map<std::string, size_t> holds;  // in how many programs a finding holds
    for (size_t n = 0; n < programs.size(); ++n) {
        Program prog;
        for (size_t i : programs[n]) {
            prog.files.push_back(&files[i]);
            prog.incomplete = prog.incomplete || files[i].incomplete;
        }
        checkProgram(prog, standards, cwd, found[n]);
        for (const Finding &f : found[n].list)
            ++holds[key(f)];
    }
    // A finding of the shared part that holds in every program is one
    // finding; one that holds only in some names each program it holds in,
    // unless its place or its other file is the program's own main file.
    for (size_t n = 0; n < programs.size(); ++n) {
        std::string mainFile;
        if (programs.size() > 1)
            for (size_t i : programs[n])
                if (definesMain(files[i]))
                    mainFile = shownName(files[i].source, cwd);
        for (Finding f : found[n].list) {
            bool named = f.file == mainFile;
            for (const FindingParam &p : f.params)
                named = named || (!p.number && p.text == mainFile);
            if (!mainFile.empty() && holds[key(f)] < programs.size() && !named) {
                f.entry = programVariant(f.entry);
                f.params.push_back(textParam(mainFile));
            }
            addFinding(out, f);
        }
    }
    // Once per file that was not read to its end, at the place it stopped.
    for (const LinkFile &lf : files) {
        if (!lf.incomplete)
            continue;
        LinkEntry stop{'r', "", lf.stopFile, lf.stopLine, lf.stopColumn, ""};
        Place p{&stop, resolve(lf, stop, cwd), &lf.source};
        add(out, false, p, QVE_TCHK_LINK_INCOMPLETE, {textParam(shownName(lf.source, cwd))});
    }
}
