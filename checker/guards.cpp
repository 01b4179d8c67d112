#include "guards.h"

#include "frontend.h"

namespace {

struct Walk {
    UnitConditions *uc;
};

void onInclusion(CXFile included, CXSourceLocation *stack, unsigned len, CXClientData data)
{
    UnitConditions &uc = *static_cast<Walk *>(data)->uc;
    if (len == 0 || uc.includedAt.count(included) != 0)
        return;
    CXFile from;
    unsigned line, col, off;
    clang_getExpansionLocation(stack[0], &from, &line, &col, &off);
    if (from != nullptr)
        uc.includedAt[included] = {from, line};
}

const FileConditions &fileConditions(UnitConditions &uc, CXFile f)
{
    auto it = uc.files.find(f);
    if (it != uc.files.end())
        return it->second;
    size_t size = 0;
    const char *text = clang_getFileContents(uc.tu, f, &size);
    return uc.files.emplace(f, scanConditions(text, size)).first->second;
}

// The macro's body as one word, or "()" for a function-like macro.
std::string macroValue(CXTranslationUnit tu, CXCursor def)
{
    if (clang_Cursor_isMacroFunctionLike(def))
        return "()";
    CXToken *tokens = nullptr;
    unsigned n = 0;
    clang_tokenize(tu, clang_getCursorExtent(def), &tokens, &n);
    std::string v;
    for (unsigned i = 1; i < n; ++i)
        for (char c : cxText(clang_getTokenSpelling(tu, tokens[i])))
            if (c != ' ' && c != '\t')
                v += c;
    clang_disposeTokens(tu, tokens, n);
    return v;
}

// A symbol line longer than the loader's piece would be read as two
// lines: a condition keeps its first conjuncts within a budget. Fewer
// conjuncts can only make a use count where it might not, never the
// other way.
const size_t CONDITION_BUDGET = 1200;
const size_t CONFIG_BUDGET = 400;

std::string joinConjuncts(const std::vector<std::string> &cond)
{
    std::string text;
    for (const std::string &c : cond) {
        if (text.size() + c.size() + 2 > CONDITION_BUDGET)
            break;
        text += (text.empty() ? "" : "&&") + c;
    }
    return text;
}

} // namespace

bool configMacro(const std::string &name)
{
    for (const char *prefix : {"HAVE_", "USE_", "ENABLE_"})
        if (name.compare(0, std::string(prefix).size(), prefix) == 0)
            return true;
    return false;
}

void conditionsInit(UnitConditions &uc, CXTranslationUnit tu, std::function<bool(CXFile)> isSystem)
{
    uc.tu = tu;
    uc.isSystem = std::move(isSystem);
    Walk w{&uc};
    clang_getInclusions(tu, onInclusion, &w);
    // Every program file the unit read, the main file among them: their
    // fallbacks hold for the files read after them.
    std::vector<CXFile> program;
    CXFile main = clang_getFile(tu, cxText(clang_getTranslationUnitSpelling(tu)).c_str());
    if (main != nullptr)
        program.push_back(main);
    for (const auto &[f, at] : uc.includedAt)
        if (!uc.isSystem(f))
            program.push_back(f);
    for (CXFile f : program)
        for (const auto &[name, line] : fileConditions(uc, f).fallbacks)
            uc.fallbacks.emplace(name, std::make_pair(f, line));
}

std::string inclusionCondition(UnitConditions &uc, CXFile f, unsigned line)
{
    return joinConjuncts(conditionOf(uc, f, line));
}

std::vector<std::string> conditionOf(UnitConditions &uc, CXFile f, unsigned line)
{
    std::vector<std::string> all;
    for (int depth = 0; f != nullptr && depth < 64 && !uc.isSystem(f); ++depth) {
        for (const std::string &c : conditionAt(fileConditions(uc, f), line)) {
            bool known = false;
            for (const std::string &a : all)
                known = known || a == c;
            if (!known)
                all.push_back(c);
        }
        auto it = uc.includedAt.find(f);
        if (it == uc.includedAt.end())
            break;
        f = it->second.first;
        line = it->second.second;
    }
    return all;
}

std::string useNote(UnitConditions &uc, CXFile f, unsigned line, const std::string &name,
                    const std::unordered_map<std::string, CXCursor> &macros)
{
    std::vector<std::string> cond = conditionOf(uc, f, line);
    std::string text = joinConjuncts(cond), note;
    if (!text.empty())
        note = "if:" + text;
    auto fb = uc.fallbacks.find(name);
    if (fb != uc.fallbacks.end() && (fb->second.first != f || fb->second.second < line))
        note += std::string(note.empty() ? "" : " ") + "fallback";
    std::string config;
    for (const std::string &m : conditionMacros(cond)) {
        if (!configMacro(m))
            continue;
        auto it = macros.find(m);
        std::string word = " cfg:" + m + (it != macros.end() ? "=" + macroValue(uc.tu, it->second) : "");
        if (config.size() + word.size() > CONFIG_BUDGET)
            break;
        config += word;
    }
    note += config;
    if (!note.empty() && note[0] == ' ')
        note.erase(0, 1);
    return note;
}
