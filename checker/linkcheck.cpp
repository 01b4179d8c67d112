#include "linkcheck.h"

#include "diagnostics.h"
#include "frontend.h"
#include "tchk_entries.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <unordered_map>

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
    size_t index;       // of the link file, in the order of the run
};

// A declaration in an installed header (also one the program names with
// -I, as <tcl.h>): the library that installed it defines the name.
bool declaredByALibrary(const std::vector<Place> &decls)
{
    for (const Place &p : decls)
        if (installedPath(p.file))
            return true;
    return false;
}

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
    if (a == b)
        return true;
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

// The places of every name in some of the files, each list in the order of
// the link run.
struct Places {
    std::vector<Place> defs, decls, uses;
};

struct Names {
    std::unordered_map<std::string, Places> of;
    std::vector<std::string> order;  // names in the order first met
};

void collect(const LinkFile &lf, size_t index, const std::string &cwd, Names &into)
{
    // A file's entries name a few files many times over.
    std::unordered_map<std::string, std::string> shown;
    for (const LinkEntry &e : lf.entries) {
        // An implicit declaration in a file the front end did not get
        // through may stand for a declaration it never reached: its guessed
        // type says nothing.
        if (e.kind == 'i' && lf.incomplete)
            continue;
        auto [at, fresh] = shown.try_emplace(e.file);
        if (fresh)
            at->second = resolve(lf, e, cwd);
        Place p{&e, at->second, &lf.source, index};
        auto [it, first] = into.of.try_emplace(e.name);
        if (first)
            into.order.push_back(e.name);
        Places &places = it->second;
        (e.kind == 'D' ? places.defs : e.kind == 'r' ? places.uses : places.decls).push_back(p);
        if (e.kind == 'i')
            places.uses.push_back(p);
    }
}

const Places &placesOf(const Names &n, const std::string &name)
{
    static const Places none;
    auto it = n.of.find(name);
    return it != n.of.end() ? it->second : none;
}

// The checks of one name over its places in one program; incomplete: a file
// of the program was not read to its end.
// What the C library defines: the standards' names and the platforms'.
struct Known {
    const StandardSet &standards;
    const std::unordered_set<std::string> &library;
    bool has(const std::string &name) const { return standards.names.count(name) != 0 || library.count(name) != 0; }
};

void checkName(const std::string &name, const Names &n, bool incomplete, const Known &known, Findings &out)
{
    const Places &places = placesOf(n, name);
    const std::vector<Place> &defs = places.defs, &decls = places.decls, &uses = places.uses;
    if (!defs.empty()) {
        // One definition per program: later ones in other files are extra.
        const Place &first = defs[0];
        std::set<std::string> sources = {*first.source};
        for (const Place &p : defs)
            if (sources.insert(*p.source).second)
                add(out, true, p, QVE_TCHK_LINK_MULTIPLE,
                    {textParam(name), textParam(first.file), numberParam(first.e->line)});
    } else if (!uses.empty() && !known.has(name) && !builtin(name) && !incomplete &&
               !declaredByALibrary(decls)) {
        // A file that was not read to its end may define it.
        add(out, false, uses[0], QVE_TCHK_LINK_UNDEFINED, {textParam(name)});
    }
    // Types: every declaration and every other definition against the first
    // definition, or against the first declaration. One without a type (the
    // front end found it invalid) agrees with every other.
    std::vector<const Place *> typed;
    for (const std::vector<Place> *list : {&defs, &decls})
        for (const Place &p : *list)
            if (!p.e->type.empty())
                typed.push_back(&p);
    if (typed.empty())
        return;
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

// The places of name in a and b together, in the order of the link run.
void mergeName(const std::string &name, const Names &a, const Names &b, Names &into)
{
    auto byFile = [](const Place &x, const Place &y) { return x.index < y.index; };
    const Places &pa = placesOf(a, name), &pb = placesOf(b, name);
    Places &to = into.of[name];
    for (auto list : {&Places::defs, &Places::decls, &Places::uses})
        std::merge((pa.*list).begin(), (pa.*list).end(), (pb.*list).begin(), (pb.*list).end(),
                   std::back_inserter(to.*list), byFile);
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

// A finding of one program: one that holds in every program is written as
// it is; one that holds only in some names the program, unless its place or
// its other file is the program's main file already.
void addForProgram(Findings &out, Finding f, bool everywhere, const std::string &mainFile)
{
    bool named = f.file == mainFile;
    for (const FindingParam &p : f.params)
        named = named || (!p.number && p.text == mainFile);
    if (!everywhere && !named) {
        f.entry = programVariant(f.entry);
        f.params.push_back(textParam(mainFile));
    }
    addFinding(out, f);
}

// Several programs. The shared part is checked once by itself; a program
// checks again only the names its main file has, which are the only ones
// whose findings it can change (all of them when the main file is
// incomplete, since what it missed may be any name).
void linkPrograms(const std::vector<LinkFile> &files, const std::vector<size_t> &mains, const Known &known,
                  const std::string &cwd, Findings &out)
{
    Names shared;
    bool sharedIncomplete = false;
    for (size_t i = 0; i < files.size(); ++i)
        if (!definesMain(files[i])) {
            collect(files[i], i, cwd, shared);
            sharedIncomplete = sharedIncomplete || files[i].incomplete;
        }
    std::map<std::string, std::vector<Finding>> sharedFound;
    for (const std::string &name : shared.order) {
        Findings f;
        checkName(name, shared, sharedIncomplete, known, f);
        if (!f.list.empty())
            sharedFound[name] = f.list;
    }
    struct Own {
        std::string mainFile;
        std::set<std::string> names;     // checked again for this program
        std::vector<Finding> found;
    };
    std::vector<Own> own(mains.size());
    std::map<std::string, size_t> holds;  // in how many programs a finding holds
    for (size_t n = 0; n < mains.size(); ++n) {
        const LinkFile &lf = files[mains[n]];
        own[n].mainFile = shownName(lf.source, cwd);
        Names mine;
        collect(lf, mains[n], cwd, mine);
        std::vector<std::string> order = mine.order;
        if (lf.incomplete)
            order.insert(order.end(), shared.order.begin(), shared.order.end());
        Findings f;
        for (const std::string &name : order) {
            if (!own[n].names.insert(name).second)
                continue;
            Names both;
            mergeName(name, shared, mine, both);
            checkName(name, both, sharedIncomplete || lf.incomplete, known, f);
        }
        own[n].found = f.list;
        for (const Finding &x : f.list)
            ++holds[key(x)];
    }
    for (const auto &[name, list] : sharedFound)
        for (const Own &o : own)
            if (!o.names.count(name))
                for (const Finding &x : list)
                    ++holds[key(x)];
    // Programs with a file not read to their end have no "defined nowhere"
    // at all: such a finding holds everywhere when it holds in all others.
    size_t complete = 0;
    for (size_t m : mains)
        complete += files[m].incomplete ? 0 : 1;
    auto everywhere = [&](const Finding &x) {
        return holds[key(x)] == (x.entry == QVE_TCHK_LINK_UNDEFINED ? complete : own.size());
    };
    for (const Own &o : own) {
        for (const Finding &x : o.found)
            addForProgram(out, x, everywhere(x), o.mainFile);
        for (const std::string &name : shared.order) {
            auto it = sharedFound.find(name);
            if (it != sharedFound.end() && !o.names.count(name))
                for (const Finding &x : it->second)
                    addForProgram(out, x, everywhere(x), o.mainFile);
        }
    }
}

} // namespace

void linkChecks(const std::vector<LinkFile> &files, const StandardSet &standards,
                const std::unordered_set<std::string> &libraryNames, const std::string &cwd, bool linkAll,
                Findings &out)
{
    Known known{standards, libraryNames};
    std::vector<size_t> mains;
    for (size_t i = 0; i < files.size(); ++i)
        if (definesMain(files[i]))
            mains.push_back(i);
    if (linkAll || mains.size() <= 1) {
        Names all;
        bool incomplete = false;
        for (size_t i = 0; i < files.size(); ++i) {
            collect(files[i], i, cwd, all);
            incomplete = incomplete || files[i].incomplete;
        }
        for (const std::string &name : all.order)
            checkName(name, all, incomplete, known, out);
    } else {
        linkPrograms(files, mains, known, cwd, out);
    }
    // Once per file that was not read to its end, at the place it stopped.
    for (const LinkFile &lf : files) {
        if (!lf.incomplete)
            continue;
        LinkEntry stop{'r', "", lf.stopFile, lf.stopLine, lf.stopColumn, ""};
        Place p{&stop, resolve(lf, stop, cwd), &lf.source, 0};
        add(out, false, p, QVE_TCHK_LINK_INCOMPLETE, {textParam(shownName(lf.source, cwd))});
    }
}
