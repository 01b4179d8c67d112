#include "linkcheck.h"

#include "diagnostics.h"
#include "frontend.h"
#include "tchk_entries.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace {

std::string squeeze(const std::string &t)
{
    std::string r;
    for (char c : t)
        if (c != ' ')
            r += c;
    // Whether a function returns changes no call's arguments or result: a
    // definition marked noreturn links with a declaration that is not.
    static const std::string noreturn = "__attribute__((noreturn))";
    for (size_t at; (at = r.find(noreturn)) != std::string::npos;)
        r.erase(at, noreturn.size());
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

// One entry of a link file as the checks see it.
struct Place {
    const LinkEntry *e;
    const std::string *file;  // as the record names it
    size_t unit;              // the link file's index, in the order of the run
    size_t name;              // the number of its name, of all names of the run
};

// A link file: its entries, what it defines and what it needs from others.
struct Unit {
    std::string source;       // as the records name it
    bool main = false;
    std::unordered_map<std::string, std::string> shown;  // entry file -> as the records name it
    std::vector<Place> places;
    std::vector<size_t> defines;  // the numbers of what it defines, weakly or not
    std::vector<size_t> needs;    // of what it uses and does not define, first use first
};

// A declaration in an installed header (also one the program names with
// -I, as <tcl.h>): the library that installed it defines the name.
bool declaredByALibrary(const std::vector<const Place *> &decls)
{
    for (const Place *p : decls)
        if (installedPath(*p->file))
            return true;
    return false;
}

// "a/b/../c" as "a/c": the same file reached from two directories is one name.
std::string collapse(const std::string &path)
{
    std::vector<std::string> parts;
    size_t at = 0;
    bool absolute = !path.empty() && path[0] == '/';
    while (at <= path.size()) {
        size_t slash = path.find('/', at);
        if (slash == std::string::npos)
            slash = path.size();
        std::string part = path.substr(at, slash - at);
        if (part == ".." && !parts.empty() && parts.back() != "..")
            parts.pop_back();
        else if (!part.empty() && part != "." && !(part == ".." && absolute))
            parts.push_back(part);
        at = slash + 1;
    }
    std::string r = absolute ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i)
        r += (i ? "/" : "") + parts[i];
    return r;
}

std::string resolve(const LinkFile &lf, const std::string &file, const std::string &cwd)
{
    std::string path = file;
    if (path.empty() || path[0] != '/') {
        size_t slash = lf.source.rfind('/');
        if (slash != std::string::npos)
            path = lf.source.substr(0, slash + 1) + path;
    }
    return shownName(collapse(path), cwd);
}

void add(Findings &out, bool error, const Place &p, int entry, const std::vector<FindingParam> &params)
{
    addAt(out, error ? LEVEL_CHECK : LEVEL_WARN, *p.file, p.e->line, p.e->column, entry, params);
}

bool defining(char kind)
{
    return kind == 'D' || kind == 'W';
}

const size_t NONE = SIZE_MAX;

// Names by number, the same in every link.
struct Numbers {
    std::unordered_map<std::string, size_t> of;
    std::vector<const std::string *> name;
    size_t number(const std::string &n)
    {
        auto [it, fresh] = of.try_emplace(n, name.size());
        if (fresh)
            name.push_back(&it->first);
        return it->second;
    }
};

void prepare(const LinkFile &lf, size_t index, const std::string &cwd, Numbers &numbers, Unit &u)
{
    u.source = shownName(collapse(lf.source), cwd);
    std::unordered_set<size_t> defined, needed;
    for (const LinkEntry &e : lf.entries)
        if (defining(e.kind) && defined.insert(numbers.number(e.name)).second)
            u.defines.push_back(numbers.number(e.name));
    u.main = defined.count(numbers.number("main")) != 0;
    for (const LinkEntry &e : lf.entries) {
        // An implicit declaration in a file the front end did not get
        // through may stand for a declaration it never reached: its guessed
        // type says nothing.
        if (e.kind == 'i' && lf.incomplete)
            continue;
        auto [at, fresh] = u.shown.try_emplace(e.file);
        if (fresh)
            at->second = resolve(lf, e.file, cwd);
        size_t n = numbers.number(e.name);
        u.places.push_back({&e, &at->second, index, n});
        if (e.kind == 'r' && !defined.count(n) && needed.insert(n).second)
            u.needs.push_back(n);
    }
}

// The places of one name in the files of one link, each list in link order.
struct Places {
    std::vector<const Place *> defs, decls, uses;
};

// Every place of the run by name number, and what the checks of each name
// found in the links so far: a name's findings depend only on which of the
// files that name it a link holds (and on whether the link is incomplete
// or the library part), and programs pulling in one library share most.
struct Index {
    std::vector<std::vector<const Place *>> places;
    std::vector<std::vector<size_t>> names;  // by file: its names, each once, first met first
    std::vector<size_t> stamp;               // by name: the last link that met it
    size_t link = 0;
    bool reuse = false;                      // several links: what one found is kept for the others
    struct Checked {
        std::vector<size_t> units;
        bool incomplete, library;
        std::vector<Finding> found;
    };
    std::vector<std::vector<Checked>> checked;
};

void buildIndex(const std::vector<Unit> &units, size_t names, Index &index)
{
    index.places.resize(names);
    index.names.resize(units.size());
    index.stamp.assign(names, 0);
    index.checked.resize(names);
    for (size_t u = 0; u < units.size(); ++u)
        for (const Place &p : units[u].places) {
            std::vector<const Place *> &at = index.places[p.name];
            if (at.empty() || at.back()->unit != u)
                index.names[u].push_back(p.name);
            at.push_back(&p);
        }
}

// What the C library defines: the standards' names and the platforms'.
// In the library part, also what the programs' main files define: a
// library may use what its programs provide.
struct Known {
    const StandardSet &standards;
    const std::unordered_set<std::string> &library;
    const std::unordered_set<std::string> *programs = nullptr;
    bool has(const std::string &name) const
    {
        return standards.names.count(name) != 0 || library.count(name) != 0 ||
               (programs != nullptr && programs->count(name) != 0);
    }
};

std::string joined(const std::vector<std::string> &names)
{
    std::string r;
    for (const std::string &n : names)
        r += (r.empty() ? "" : ", ") + n;
    return r;
}

// Definitions of one name: the strong ones conflict. One place in several
// files is one definition, in a header or in a .c file another includes,
// and a conflict for itself when they are linked together: it says so.
void checkDefinitions(const std::string &name, const std::vector<const Place *> &defs,
                      const std::vector<Unit> &units, Findings &out)
{
    struct At {
        const Place *p;
        std::vector<size_t> units;
    };
    std::vector<At> at;
    for (const Place *p : defs) {
        if (p->e->kind != 'D')
            continue;  // a weak definition gives way to any other
        auto same = std::find_if(at.begin(), at.end(), [p](const At &a) {
            return a.p->e->line == p->e->line && *a.p->file == *p->file;
        });
        if (same == at.end())
            at.push_back({p, {p->unit}});
        else if (std::find(same->units.begin(), same->units.end(), p->unit) == same->units.end())
            same->units.push_back(p->unit);
    }
    if (at.empty())
        return;
    const Place &first = *at[0].p;
    std::set<size_t> seen;
    for (size_t i = 0; i < at.size(); ++i) {
        bool fresh = false;
        for (size_t u : at[i].units)
            fresh = seen.insert(u).second || fresh;
        if (i > 0 && fresh)
            add(out, true, *at[i].p, QVE_TCHK_LINK_MULTIPLE,
                {textParam(name), textParam(*first.file), numberParam(first.e->line)});
        if (at[i].units.size() < 2)
            continue;
        const std::string &file = *at[i].p->file;
        std::vector<std::string> including;
        bool compiled = false;
        for (size_t u : at[i].units) {
            if (units[u].source == file)
                compiled = true;
            else
                including.push_back(units[u].source);
        }
        if (compiled)
            add(out, true, *at[i].p, QVE_TCHK_LINK_INCLUDED,
                {textParam(name), textParam(file), textParam(joined(including))});
        else
            add(out, true, *at[i].p, QVE_TCHK_LINK_MULTIPLE,
                {textParam(name), textParam(file), numberParam(at[i].p->e->line)});
    }
}

// The checks of one name over its places in one link; incomplete: a file
// of the link was not read to its end, or one it could have pulled in.
void checkName(const std::string &name, const Places &places, const std::vector<Unit> &units, bool incomplete,
               const Known &known, Findings &out)
{
    const std::vector<const Place *> &defs = places.defs, &decls = places.decls, &uses = places.uses;
    if (!defs.empty()) {
        checkDefinitions(name, defs, units, out);
    } else if (!uses.empty() && !known.has(name) && !builtin(name) && !incomplete &&
               !declaredByALibrary(decls)) {
        // A file that was not read to its end may define it.
        add(out, false, *uses[0], QVE_TCHK_LINK_UNDEFINED, {textParam(name)});
    }
    // Types: every declaration and every other definition against the first
    // definition, or against the first declaration. One without a type (the
    // front end found it invalid) agrees with every other.
    std::vector<const Place *> typed;
    for (const std::vector<const Place *> *list : {&defs, &decls})
        for (const Place *p : *list)
            if (!p->e->type.empty())
                typed.push_back(p);
    if (typed.empty())
        return;
    // One declaration that files see with different types (a header under
    // their different macros) is no conflict of its own: each disagrees,
    // or not, with the definition.
    const Place &ref = *typed[0];
    std::set<size_t> reported;
    for (const Place *p : typed) {
        bool same = p->e->line == ref.e->line && *p->file == *ref.file;
        if (p->unit == ref.unit || same || linkTypesAgree(p->e->type, ref.e->type) ||
            !reported.insert(p->unit).second)
            continue;
        add(out, true, *p, QVE_TCHK_LINK_TYPES,
            {textParam(name), textParam(p->e->type), textParam(ref.e->type), textParam(*ref.file),
             numberParam(ref.e->line)});
    }
}

// One link: the files it starts from and those they need, pulled in as a
// static linker pulls members from an archive. Each name a file uses and
// no file of the link defines brings in the first file (in the order of
// the run) that defines it, a file that defines main aside; that file's
// own needs follow. Answers the files in the order of the run, which says
// which of two definitions is the first.
std::vector<size_t> pullIn(const std::vector<size_t> &start, const std::vector<Unit> &units,
                           const std::vector<size_t> &definer)
{
    std::vector<char> in(units.size(), 0), defined(definer.size(), 0);
    std::vector<size_t> members = start;
    auto take = [&](size_t u) {
        in[u] = 1;
        for (size_t d : units[u].defines)
            defined[d] = 1;
    };
    for (size_t u : start)
        take(u);
    for (size_t next = 0; next < members.size(); ++next)
        for (size_t need : units[members[next]].needs) {
            size_t by = definer[need];
            if (defined[need] || by == NONE || in[by])
                continue;
            take(by);
            members.push_back(by);
        }
    std::sort(members.begin(), members.end());
    return members;
}

// The places of one name that a link holds, by what they are.
void gather(const std::vector<const Place *> &all, const std::vector<char> &in, Places &places)
{
    for (const Place *p : all) {
        if (!in[p->unit])
            continue;
        char k = p->e->kind;
        (defining(k) ? places.defs : k == 'r' ? places.uses : places.decls).push_back(p);
        if (k == 'i')
            places.uses.push_back(p);
    }
}

// The findings of one link, name by name in the order first met.
std::vector<Finding> linkOne(const std::vector<size_t> &members, const std::vector<Unit> &units,
                             const Numbers &numbers, bool incomplete, const Known &known, Index &index)
{
    ++index.link;
    bool library = known.programs != nullptr;
    std::vector<char> in(units.size(), 0);
    for (size_t u : members)
        in[u] = 1;
    Findings f;
    std::vector<size_t> holding;
    for (size_t u : members)
        for (size_t n : index.names[u]) {
            if (index.stamp[n] == index.link)
                continue;
            index.stamp[n] = index.link;
            if (!index.reuse) {
                Places places;
                gather(index.places[n], in, places);
                Findings found;
                checkName(*numbers.name[n], places, units, incomplete, known, found);
                for (const Finding &x : found.list)
                    addFinding(f, x);
                continue;
            }
            holding.clear();
            for (const Place *p : index.places[n])
                if (in[p->unit] && (holding.empty() || holding.back() != p->unit))
                    holding.push_back(p->unit);
            std::vector<Index::Checked> &done = index.checked[n];
            auto it = std::find_if(done.begin(), done.end(), [&](const Index::Checked &c) {
                return c.incomplete == incomplete && c.library == library && c.units == holding;
            });
            if (it == done.end()) {
                Places places;
                gather(index.places[n], in, places);
                Findings found;
                checkName(*numbers.name[n], places, units, incomplete, known, found);
                done.push_back({holding, incomplete, library, std::move(found.list)});
                it = done.end() - 1;
            }
            for (const Finding &x : it->found)
                addFinding(f, x);
        }
    return f.list;
}

// What makes two findings of the links one: a name defined nowhere is one
// finding, wherever each link first uses it.
std::string key(const Finding &f)
{
    if (f.entry == QVE_TCHK_LINK_UNDEFINED)
        return "undefined\n" + f.params[0].text;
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
    case QVE_TCHK_LINK_INCLUDED:
        return QVE_TCHK_LINK_INCLUDED_PROGRAM;
    default:
        return QVE_TCHK_LINK_TYPES_PROGRAM;
    }
}

// A finding of the links, with the programs it holds in.
struct Held {
    Finding f;
    std::vector<size_t> programs;
    bool library = false;  // it holds in the library part
};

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

void linkChecks(const std::vector<LinkFile> &files, const StandardSet &standards,
                const std::unordered_set<std::string> &libraryNames, const std::string &cwd, bool linkAll,
                Findings &out, const std::vector<std::vector<size_t>> &linked)
{
    Known known{standards, libraryNames};
    std::vector<Unit> units(files.size());
    Numbers numbers;
    for (size_t i = 0; i < files.size(); ++i)
        prepare(files[i], i, cwd, numbers, units[i]);
    Index index;
    buildIndex(units, numbers.name.size(), index);
    bool anyIncomplete = false;
    for (const LinkFile &lf : files)
        anyIncomplete = anyIncomplete || lf.incomplete;
    // The programs: those of the build's link lines, each named by the file
    // of it that defines main (else its first), then one for every other
    // file that defines main.
    std::vector<size_t> mains;
    std::vector<std::vector<size_t>> starts;
    std::vector<char> onALine(units.size(), 0);
    for (const std::vector<size_t> &line : linked) {
        if (line.empty() || linkAll)
            continue;
        size_t head = line[0];
        for (size_t u : line) {
            onALine[u] = 1;
            if (units[u].main && !units[head].main)
                head = u;
        }
        mains.push_back(head);
        starts.push_back(line);
    }
    for (size_t i = 0; i < units.size(); ++i)
        if (units[i].main && !linkAll && !onALine[i]) {
            mains.push_back(i);
            starts.push_back({i});
        }
    if (mains.empty()) {
        // One link: nothing it finds is wanted again.
        std::vector<size_t> all(units.size());
        for (size_t i = 0; i < all.size(); ++i)
            all[i] = i;
        for (const Finding &f : linkOne(all, units, numbers, anyIncomplete, known, index))
            addFinding(out, f);
    } else {
        index.reuse = true;
        // The first file to define each name, of those a program may pull in.
        std::vector<size_t> definer(numbers.name.size(), NONE);
        bool pullableIncomplete = false;
        for (size_t i = 0; i < units.size(); ++i) {
            if (units[i].main)
                continue;
            pullableIncomplete = pullableIncomplete || files[i].incomplete;
            for (size_t d : units[i].defines)
                if (definer[d] == NONE)
                    definer[d] = i;
        }
        // A link that holds or could pull in a file not read to its end
        // has no "defined nowhere": that file may define the name.
        auto incomplete = [&](const std::vector<size_t> &members) {
            bool any = pullableIncomplete;
            for (size_t u : members)
                any = any || files[u].incomplete;
            return any;
        };
        // One main file for many programs (a common main that calls the
        // program's own entry, defined by several files, as git's cmd_main):
        // each file that defines an entry the main file needs is a program
        // with that main, named after it, as its build links it; and in the
        // library part, each file that defines a name several of its files
        // define and no file uses is a program of its own whose main lies
        // outside the tree (a fuzzer's LLVMFuzzerTestOneInput).
        std::vector<size_t> named = mains;
        std::vector<std::vector<size_t>> pulled; // each program's files, once pulled in
        {
            std::vector<unsigned> definers(numbers.name.size(), 0);
            for (size_t i = 0; i < units.size(); ++i)
                if (!units[i].main)
                    for (size_t d : units[i].defines)
                        ++definers[d];
            auto definedBy = [&](size_t name) {
                std::vector<size_t> by;
                for (size_t i = 0; i < units.size(); ++i)
                    if (!units[i].main &&
                        std::find(units[i].defines.begin(), units[i].defines.end(), name) != units[i].defines.end())
                        by.push_back(i);
                return by;
            };
            size_t programs = mains.size();
            for (size_t n = 0; n < programs; ++n) {
                if (starts[n].size() != 1)
                    continue;
                for (size_t need : units[mains[n]].needs) {
                    if (definers[need] < 2)
                        continue;
                    std::vector<size_t> entries = definedBy(need);
                    starts[n] = {mains[n], entries[0]};
                    named[n] = entries[0];
                    for (size_t e = 1; e < entries.size(); ++e) {
                        mains.push_back(mains[n]);
                        starts.push_back({mains[n], entries[e]});
                        named.push_back(entries[e]);
                    }
                    break;
                }
            }
            std::vector<char> reached(units.size(), 0);
            for (size_t n = 0; n < mains.size(); ++n) {
                pulled.push_back(pullIn(starts[n], units, definer));
                for (size_t u : pulled.back())
                    reached[u] = 1;
            }
            std::vector<char> used(numbers.name.size(), 0);
            for (const Unit &u : units)
                for (size_t need : u.needs)
                    used[need] = 1;
            for (size_t i = 0; i < units.size(); ++i) {
                if (reached[i] || units[i].main)
                    continue;
                for (size_t d : units[i].defines)
                    if (definers[d] >= 2 && !used[d]) {
                        mains.push_back(i);
                        starts.push_back({i});
                        named.push_back(i);
                        break;
                    }
            }
        }
        std::vector<Held> held;
        std::unordered_map<std::string, size_t> heldAt;
        auto note = [&](const std::vector<Finding> &found, size_t program, bool library) {
            for (const Finding &f : found) {
                auto [it, fresh] = heldAt.try_emplace(key(f), held.size());
                if (fresh)
                    held.push_back({f, {}, false});
                Held &h = held[it->second];
                if (library)
                    h.library = true;
                else
                    h.programs.push_back(program);
            }
        };
        std::vector<char> needed(units.size(), 0);
        size_t complete = 0;
        for (size_t n = 0; n < mains.size(); ++n) {
            // What a link line names is in; what it lacks comes by need (the
            // members of its archives, which no line names).
            // The programs of main files were pulled in above; an outside
            // main's entry file is one file that pulls in what it needs.
            std::vector<size_t> members = n < pulled.size() ? std::move(pulled[n]) : pullIn(starts[n], units, definer);
            for (size_t u : members)
                needed[u] = 1;
            bool partial = incomplete(members);
            complete += partial ? 0 : 1;
            note(linkOne(members, units, numbers, partial, known, index), n, false);
        }
        // The library part: what no program needs, linked as a tree
        // without main, with what it needs itself.
        std::vector<size_t> rest;
        for (size_t i = 0; i < units.size(); ++i)
            if (!needed[i])
                rest.push_back(i);
        if (!rest.empty()) {
            std::unordered_set<std::string> provided;
            for (size_t m : mains)
                if (units[m].main)
                    for (size_t d : units[m].defines)
                        provided.insert(*numbers.name[d]);
            Known withPrograms = known;
            withPrograms.programs = &provided;
            std::vector<size_t> members = pullIn(rest, units, definer);
            note(linkOne(members, units, numbers, incomplete(members), withPrograms, index), 0, true);
        }
        // A finding names the programs it holds in when there are several,
        // unless it holds in all of them (for "defined nowhere", all that
        // can tell), in the library part, or in one program whose main file
        // it names already.
        for (Held &h : held) {
            size_t all = h.f.entry == QVE_TCHK_LINK_UNDEFINED ? complete : mains.size();
            bool plain = mains.size() < 2 || h.library || h.programs.size() == all;
            if (!plain && h.programs.size() == 1) {
                const std::string &mainFile = units[named[h.programs[0]]].source;
                plain = h.f.file == mainFile;
                for (const FindingParam &p : h.f.params)
                    plain = plain || (!p.number && p.text == mainFile);
            }
            if (!plain) {
                std::vector<std::string> names;
                for (size_t n : h.programs)
                    names.push_back(units[named[n]].source);
                h.f.entry = programVariant(h.f.entry);
                h.f.params.push_back(textParam(joined(names)));
            }
            addFinding(out, h.f);
        }
    }
    // Once per file that was not read to its end, at the place it stopped.
    for (size_t i = 0; i < files.size(); ++i) {
        const LinkFile &lf = files[i];
        if (!lf.incomplete)
            continue;
        LinkEntry stop{'r', "", lf.stopFile, lf.stopLine, lf.stopColumn, ""};
        std::string file = resolve(lf, lf.stopFile, cwd);
        Place p{&stop, &file, i, 0};
        add(out, false, p, QVE_TCHK_LINK_INCOMPLETE, {textParam(units[i].source)});
    }
}
