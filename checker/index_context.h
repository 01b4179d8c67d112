// The state of one unit's indexing and the functions its files share:
// the indexer's private interface (indexer.h is the public one).
#ifndef TCHK_INDEX_CONTEXT_H
#define TCHK_INDEX_CONTEXT_H

#include "apiref.h"
#include "frontend.h"
#include "guards.h"
#include "indexer.h"

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace indexer {

struct FileNote {
    std::string name;     // as written in the symbol file
    bool system = false;  // a system header
    bool indexed = false; // lines are written for it
    const char *text = nullptr; // its contents, as the front end read them
    size_t size = 0;
    std::vector<bool> directive; // by line - 1: the line is a preprocessing directive
};

// What a macro definition's body names, its parameters left out.
struct MacroBody {
    std::vector<std::string> macros;  // the macros known where it was first expanded
    std::set<std::string> idents;     // every identifier
};

// What the declarations of an external function in the unit say about its
// inline definition, which may define nothing for the linker.
struct InlineNote {
    bool plain = false;        // a declaration without inline
    bool externSeen = false;   // a declaration with extern
    bool definition = false;   // an inline definition was seen ...
    bool gnu = false;          // ... with GNU's meaning of inline
    bool definedExtern = false; // ... saying extern
    bool written = false;      // ... and written as link entry number entry
    size_t entry = 0;
};

struct Ctx {
    CXTranslationUnit tu = nullptr;
    const IndexSettings *settings = nullptr;
    SymWriter *sym = nullptr;
    LinkFile *link = nullptr;
    ApiRefs api;
    CXFile mainFile = nullptr;
    std::unordered_map<CXFile, FileNote> files;
    std::unordered_map<const void *, unsigned> localNumber; // declaration -> its "dl" number
    unsigned nextLocal = 1;
    std::unordered_set<const void *> tagsWritten;           // struct/union definitions written
    std::set<std::tuple<std::string, CXFile, unsigned, unsigned, std::string>> written;
    std::set<std::tuple<CXFile, unsigned, unsigned>> systemMacroAt; // expansions of system macros
    // By place of expansion: the identifiers the bodies of the program's
    // macros expanded there spell.
    std::map<std::tuple<CXFile, unsigned, unsigned>, std::set<std::string>> programSpelled;
    // By place of expansion: the program's macros expanded there.
    std::map<std::tuple<CXFile, unsigned, unsigned>, std::vector<CXCursor>> programExpanded;
    std::unordered_set<std::string> named;                          // identifiers of the lines written so far
    std::unordered_map<std::string, CXCursor> macros;               // the latest definition of each macro
    std::unordered_set<std::string> defined; // every macro defined so far, also on the command line
    std::unordered_map<const void *, MacroBody> bodies;               // macro definition -> what its body names
    std::unordered_set<const void *> implicit;                      // implicit declarations of functions
    std::set<std::string> undeclaredNoted;                          // standard names reported undeclared
    std::unordered_map<std::string, InlineNote> inlines;            // external functions, by name
    std::unordered_set<const void *> own;  // functions and variables a file of the program declares
    std::unordered_set<std::string> systemMembers;                  // filled when first asked
    bool membersKnown = false;
    // The compiler emits an internal function or variable only when emitted
    // code names it, and the link references inside one it leaves out are
    // no object's needs: by internal declaration, those references and the
    // internal declarations it names; and the internal ones emitted code names.
    const void *inside = nullptr;  // the internal declaration the visit is in
    std::unordered_map<const void *, std::vector<size_t>> heldRefs;
    std::unordered_map<const void *, std::vector<const void *>> internalUses;
    std::vector<const void *> emittedUses;
    UnitConditions conds;                                           // the branches of the program's files
    std::set<std::tuple<CXFile, unsigned, std::string>> inclusionsWritten;
};

struct Pos {
    CXFile file = nullptr;
    unsigned line = 0, column = 0;
    bool inSystemMacro = false; // produced by the body of a system header's macro
};

// Files and places (index_places.cpp)
const FileNote &note(Ctx &cx, CXFile f);
bool indexed(Ctx &cx, CXFile f);
bool systemFile(Ctx &cx, CXFile f);
bool posOf(Ctx &cx, CXSourceLocation loc, const std::string &name, Pos &p);
void line(Ctx &cx, const char *key, const Pos &p, const std::string &ident, const std::string &rest = "");
std::string typeOf(CXCursor c);
CXFile fileOf(CXCursor c);
bool fileScope(CXCursor decl);
bool internal(CXCursor decl);
const void *identity(CXCursor decl);
bool onDirective(Ctx &cx, const Pos &p);
bool writtenDeclaration(Ctx &cx, CXCursor c);

// Link entries (index_link.cpp)
std::string printedAttributes(CXCursor c);
bool attributeNamed(const std::string &attrs, const char *name, bool call);
void linkEntry(Ctx &cx, char kind, const Pos &p, const std::string &name, CXCursor decl);
void linkUse(Ctx &cx, const Pos &p, const std::string &name);
void noteInline(Ctx &cx, CXCursor c);
void inlineDefinitions(Ctx &cx);
void noteInternalUse(Ctx &cx, CXCursor ref);
void unemittedReferences(Ctx &cx);

// API references and their errors (index_api.cpp)
bool apiUse(Ctx &cx, CXCursor ref, const Pos &p, bool function);
bool undeclaredApi(Ctx &cx, const Pos &p, const std::string &name, const char *key = "ct");
void undeclaredNames(Ctx &cx);
void systemInclusion(Ctx &cx, CXCursor c, CXFile from);
void inclusionCheck(Ctx &cx, CXCursor c, CXFile from);

// Declarations and uses (index_decls.cpp)
void functionDecl(Ctx &cx, CXCursor c);
void localDecl(Ctx &cx, CXCursor c, const Pos &p, const std::string &name);
void varDecl(Ctx &cx, CXCursor c);
void tagDecl(Ctx &cx, CXCursor c, const char *key);
void declRef(Ctx &cx, CXCursor c);
void typeRef(Ctx &cx, CXCursor c);
void memberRef(Ctx &cx, CXCursor c);

// Macro uses (index_macros.cpp)
void macroUse(Ctx &cx, CXCursor c);
Places spelledIn(Ctx &cx, const Pos &p, const std::string &name);

} // namespace indexer

#endif
