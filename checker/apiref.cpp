#include "apiref.h"

#include "frontend.h"

namespace {

struct InclusionWalk {
    ApiRefs *api;
    std::function<bool(CXFile)> *isSystem;
};

CXFile fileAt(CXSourceLocation loc)
{
    CXFile f;
    unsigned line, col, off;
    clang_getExpansionLocation(loc, &f, &line, &col, &off);
    return f;
}

// stack[0] lies in the file that includes `included`, stack[len-1] in the
// main file: the header the program included is the outermost system file.
void onInclusion(CXFile included, CXSourceLocation *stack, unsigned len, CXClientData data)
{
    InclusionWalk &w = *static_cast<InclusionWalk *>(data);
    if (!(*w.isSystem)(included) || w.api->entryOf.count(included) != 0)
        return;
    CXFile entry = included;
    for (unsigned k = len; k >= 1; --k) {
        CXFile f = fileAt(stack[k - 1]);
        if (f != nullptr && (*w.isSystem)(f)) {
            entry = f;
            break;
        }
    }
    w.api->entryOf[included] = entry;
}

std::string baseName(CXFile f)
{
    std::string name = cxText(clang_getFileName(f));
    size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

} // namespace

void apiInit(ApiRefs &api, CXTranslationUnit tu, const StandardSet &standards,
             std::function<bool(CXFile)> isSystem)
{
    api.standards = &standards;
    InclusionWalk w{&api, &isSystem};
    clang_getInclusions(tu, onInclusion, &w);
}

void noteInclusion(ApiRefs &api, CXFile header, const std::string &spelling)
{
    if (header == nullptr)
        return;
    api.spelled.emplace(header, spelling);
    api.included.insert(spelling);
}

static std::string entryHeader(const ApiRefs &api, CXFile decl)
{
    // A header the program includes itself names its own declarations;
    // others are named by the header through which the program reached them.
    auto e = api.entryOf.find(decl);
    CXFile entry = api.spelled.count(decl) != 0 || e == api.entryOf.end() ? decl : e->second;
    auto s = api.spelled.find(entry);
    return s != api.spelled.end() ? s->second : baseName(entry);
}

void apiParts(const ApiRefs &api, const std::string &name, CXFile decl, std::string &standard,
              std::string &header)
{
    attributeParts(*api.standards, name, entryHeader(api, decl), api.included, standard, header);
}
