#include "astchecks.h"

#include "frontend.h"
#include "tchk_entries.h"

#include <set>

namespace {

struct Walk {
    CXTranslationUnit tu;
    const CheckLevels *levels;
    const std::string *cwd;
    const std::string *hidden;
    Findings *out;
    int castInt, completeStruct, discardRet;
    std::set<std::string> tagsReported;
};

// The place of a cursor in one of the program's files, or false.
bool place(Walk &w, CXCursor c, std::string &file, unsigned &line, unsigned &column)
{
    CXSourceLocation loc = clang_getCursorLocation(c);
    if (clang_Location_isInSystemHeader(loc))
        return false;
    CXFile f = nullptr;
    clang_getFileLocation(loc, &f, &line, &column, nullptr);
    if (f == nullptr)
        return false;
    file = cxText(clang_getFileName(f));
    if (!w.hidden->empty() && file == *w.hidden)
        return false;
    file = shownName(file, *w.cwd);
    return true;
}

bool integerKind(CXTypeKind k)
{
    return (k >= CXType_Char_U && k <= CXType_UInt128 && k != CXType_Bool) || (k >= CXType_Char_S && k <= CXType_Int128);
}

CXCursor lastChild(CXCursor c)
{
    CXCursor last = clang_getNullCursor();
    clang_visitChildren(
        c,
        [](CXCursor child, CXCursor, CXClientData d) {
            *static_cast<CXCursor *>(d) = child;
            return CXChildVisit_Continue;
        },
        &last);
    return last;
}

void castCheck(Walk &w, CXCursor c)
{
    CXCursor operand = lastChild(c);
    if (clang_Cursor_isNull(operand))
        return;
    CXType to = clang_getCanonicalType(clang_getCursorType(c));
    CXType from = clang_getCanonicalType(clang_getCursorType(operand));
    if (!integerKind(to.kind) || !integerKind(from.kind))
        return;
    long long st = clang_Type_getSizeOf(to), sf = clang_Type_getSizeOf(from);
    // A constant that fits is no loss: (char)'a', (short)1.
    if (st <= 0 || sf <= 0 || st >= sf)
        return;
    CXEvalResult constant = clang_Cursor_Evaluate(operand);
    if (constant != nullptr) {
        clang_EvalResult_dispose(constant);
        return;
    }
    std::string file;
    unsigned line, column;
    if (place(w, c, file, line, column))
        addAt(*w.out, w.castInt, file, line, column, QVE_TCHK_CAST_INT,
              {textParam(cxText(clang_getTypeSpelling(clang_getCursorType(operand)))),
               textParam(cxText(clang_getTypeSpelling(clang_getCursorType(c))))});
}

void tagCheck(Walk &w, CXCursor ref)
{
    CXCursor decl = clang_getCursorReferenced(ref);
    CXCursorKind k = clang_getCursorKind(decl);
    if (k != CXCursor_StructDecl && k != CXCursor_UnionDecl)
        return;
    // A tag of a header that no file completes is the opaque type idiom;
    // one the file declares itself and never completes is not.
    if (!clang_Location_isFromMainFile(clang_getCursorLocation(decl)) ||
        !clang_Cursor_isNull(clang_getCursorDefinition(decl)))
        return;
    std::string tag = (k == CXCursor_StructDecl ? "struct " : "union ") + cxText(clang_getCursorSpelling(decl));
    std::string file;
    unsigned line, column;
    if (place(w, ref, file, line, column) && w.tagsReported.insert(tag).second)
        addAt(*w.out, w.completeStruct, file, line, column, QVE_TCHK_INCOMPLETE_STRUCT, {textParam(tag)});
}

// A call whose value is thrown away: a statement of its own.
void discardCheck(Walk &w, CXCursor call, CXCursor parent)
{
    CXCursorKind pk = clang_getCursorKind(parent);
    if (pk != CXCursor_CompoundStmt && pk != CXCursor_CaseStmt && pk != CXCursor_DefaultStmt &&
        pk != CXCursor_LabelStmt)
        return;
    CXType result = clang_getCursorResultType(clang_getCursorReferenced(call));
    if (clang_Cursor_isNull(clang_getCursorReferenced(call)))
        result = clang_getCursorType(call);
    if (result.kind == CXType_Void || result.kind == CXType_Invalid)
        return;
    std::string name = cxText(clang_getCursorSpelling(call));
    std::string file;
    unsigned line, column;
    if (!name.empty() && place(w, call, file, line, column))
        addAt(*w.out, w.discardRet, file, line, column, QVE_TCHK_DISCARD_RESULT, {textParam(name)});
}

CXChildVisitResult visit(CXCursor c, CXCursor parent, CXClientData data)
{
    Walk &w = *static_cast<Walk *>(data);
    if (clang_getCursorKind(parent) == CXCursor_TranslationUnit &&
        clang_Location_isInSystemHeader(clang_getCursorLocation(c)))
        return CXChildVisit_Continue;
    switch (clang_getCursorKind(c)) {
    case CXCursor_CStyleCastExpr:
        if (w.castInt != LEVEL_DONT)
            castCheck(w, c);
        break;
    case CXCursor_TypeRef:
        if (w.completeStruct != LEVEL_DONT)
            tagCheck(w, c);
        break;
    case CXCursor_CallExpr:
        if (w.discardRet != LEVEL_DONT)
            discardCheck(w, c, parent);
        break;
    default:
        break;
    }
    return CXChildVisit_Recurse;
}

} // namespace

void astChecks(CXTranslationUnit tu, const CheckLevels &levels, const std::string &cwd, const std::string &hidden,
               Findings &out)
{
    Walk w{tu, &levels, &cwd, &hidden, &out, levels.of("convert_int_explicit"), levels.of("complete_struct"),
           levels.of("discard_func_ret"), {}};
    if (w.castInt == LEVEL_DONT && w.completeStruct == LEVEL_DONT &&
        w.discardRet == LEVEL_DONT)
        return;
    clang_visitChildren(clang_getTranslationUnitCursor(tu), visit, &w);
}
