// Keys by construct. Definitions: "de"/"def" global variables and functions,
// "ds"/"dls" file- and block-scope statics, "dsf" static functions, "dl"
// locals and parameters (rest: number, type). Declarations: "De"/"Def"
// extern, "Dsf" static functions, "Ief" implicit function declarations.
// Uses: "ce"/"cs" global and static functions, "le"/"ls"/"lls" global and
// static variables, "la" locals by number. Macros: "dm"/"dpm", "cm". Types:
// "t" typedefs, "ts"/"tu" struct and union definitions. API references: "ct"
// for functions, "at" for everything else, by dotted identifier, with the
// condition of the branch they sit in as rest (guards.h); "hi" for the
// system headers the program includes.
#include "index_context.h"

namespace indexer {

// First pass, over the preprocessing record: inclusions, macro definitions
// and macro uses, and where system macros were expanded.
static CXChildVisitResult visitPreprocessing(CXCursor c, CXCursor, CXClientData data)
{
    Ctx &cx = *static_cast<Ctx *>(data);
    CXCursorKind k = clang_getCursorKind(c);
    if (k != CXCursor_InclusionDirective && k != CXCursor_MacroDefinition && k != CXCursor_MacroExpansion)
        return CXChildVisit_Continue;
    CXFile f = fileOf(c);
    if (k == CXCursor_MacroDefinition && f != nullptr)
        cx.macros[cxText(clang_getCursorSpelling(c))] = c;
    if (k == CXCursor_MacroDefinition)
        cx.defined.insert(cxText(clang_getCursorSpelling(c)));
    if (f == nullptr || systemFile(cx, f))
        return CXChildVisit_Continue;
    if (k == CXCursor_MacroDefinition && cx.settings->visitHook != nullptr)
        cx.settings->visitHook(cx.settings->hookData, c, clang_getTranslationUnitCursor(cx.tu));
    if (k == CXCursor_InclusionDirective) {
        noteInclusion(cx.api, clang_getIncludedFile(c), cxText(clang_getCursorSpelling(c)));
        systemInclusion(cx, c, f);
        inclusionCheck(cx, c, f);
        return CXChildVisit_Continue;
    }
    if (!indexed(cx, f))
        return CXChildVisit_Continue;
    std::string name = cxText(clang_getCursorSpelling(c));
    Pos p;
    if (!posOf(cx, clang_getCursorLocation(c), name, p))
        return CXChildVisit_Continue;
    if (k == CXCursor_MacroDefinition) {
        line(cx, clang_Cursor_isMacroFunctionLike(c) ? "dpm" : "dm", p, name);
    } else {
        macroUse(cx, c);
    }
    return CXChildVisit_Continue;
}

// Second pass, over the declarations of our files and everything in them.
static CXChildVisitResult visit(CXCursor c, CXCursor parent, CXClientData data)
{
    Ctx &cx = *static_cast<Ctx *>(data);
    CXCursorKind k = clang_getCursorKind(c);
    if ((k == CXCursor_FunctionDecl || k == CXCursor_VarDecl) && !systemFile(cx, fileOf(c)) &&
        writtenDeclaration(cx, c))
        cx.own.insert(identity(c));
    if (clang_getCursorKind(parent) == CXCursor_TranslationUnit) {
        // Top level: system headers are interfaces, not the program.
        if (k == CXCursor_InclusionDirective || k == CXCursor_MacroDefinition || k == CXCursor_MacroExpansion)
            return CXChildVisit_Continue;
        if (k == CXCursor_FunctionDecl && !systemFile(cx, fileOf(c)))
            noteInline(cx, c);
        cx.inside = nullptr;
        if ((k == CXCursor_FunctionDecl || k == CXCursor_VarDecl) && internal(c)) {
            // Emitted whether named or not.
            std::string attrs = printedAttributes(c);
            if (!attributeNamed(attrs, "used", false) && !attributeNamed(attrs, "constructor", false) &&
                !attributeNamed(attrs, "destructor", false))
                cx.inside = identity(c);
        }
        if (!indexed(cx, fileOf(c)))
            return CXChildVisit_Continue;
    }
    if (cx.settings->visitHook != nullptr)
        cx.settings->visitHook(cx.settings->hookData, c, parent);
    switch (k) {
    case CXCursor_FunctionDecl:
        functionDecl(cx, c);
        break;
    case CXCursor_VarDecl:
        varDecl(cx, c);
        break;
    case CXCursor_ParmDecl:
        // Parameters of a definition are its locals; those of prototypes are not.
        if (clang_getCursorKind(parent) == CXCursor_FunctionDecl && clang_isCursorDefinition(parent)) {
            std::string name = cxText(clang_getCursorSpelling(c));
            Pos p;
            if (!name.empty() && posOf(cx, clang_getCursorLocation(c), name, p))
                localDecl(cx, c, p, name);
        }
        break;
    case CXCursor_TypedefDecl: {
        std::string name = cxText(clang_getCursorSpelling(c));
        Pos p;
        if (posOf(cx, clang_getCursorLocation(c), name, p))
            line(cx, "t", p, name, cxText(clang_getTypeSpelling(clang_getTypedefDeclUnderlyingType(c))));
        break;
    }
    case CXCursor_StructDecl:
        tagDecl(cx, c, "ts");
        break;
    case CXCursor_UnionDecl:
        tagDecl(cx, c, "tu");
        break;
    case CXCursor_DeclRefExpr:
        declRef(cx, c);
        return CXChildVisit_Continue;
    case CXCursor_TypeRef:
        typeRef(cx, c);
        return CXChildVisit_Continue;
    case CXCursor_MemberRefExpr:
    case CXCursor_MemberRef:
        // st.st_mode: the members of a system header's structures are its
        // interface as much as the structure is.
        memberRef(cx, c);
        break;
    default:
        break;
    }
    return CXChildVisit_Recurse;
}

} // namespace indexer

void indexUnit(CXTranslationUnit tu, const IndexSettings &settings, const StandardSet &standards,
               SymWriter &sym, LinkFile &link)
{
    using namespace indexer;
    Ctx cx;
    cx.tu = tu;
    cx.settings = &settings;
    cx.sym = &sym;
    cx.link = &link;
    CXCursor unit = clang_getTranslationUnitCursor(tu);
    cx.mainFile = clang_getFile(tu, cxText(clang_getTranslationUnitSpelling(tu)).c_str());
    apiInit(cx.api, tu, standards, [&cx](CXFile f) { return systemFile(cx, f); });
    conditionsInit(
        cx.conds, tu, [&cx](CXFile f) { return systemFile(cx, f); },
        [&cx](const std::string &name) { return cx.api.standards->names.count(name) != 0; },
        settings.platformMacros);
    clang_visitChildren(unit, visitPreprocessing, &cx);
    clang_visitChildren(unit, visit, &cx);
    inlineDefinitions(cx);
    unemittedReferences(cx);
    undeclaredNames(cx);
}
