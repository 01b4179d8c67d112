#include "common/file_names.h"

#include "common/file_table.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

std::string currentDir()
{
    std::vector<char> buf(PATH_MAX);
    while (getcwd(buf.data(), buf.size()) == nullptr) {
        if (errno != ERANGE || buf.size() > (1u << 20))
            return "";
        buf.resize(buf.size() * 2);
    }
    return buf.data();
}

// path with its empty and "." parts dropped and each ".." taking the part
// before it away: "inc/../inc/./x.h" is inc/x.h. A relative path keeps the
// ".." it starts with; the root has no parent.
std::string lexical(std::string_view path)
{
    bool absolute = !path.empty() && path[0] == '/';
    std::vector<std::string_view> parts;
    size_t up = 0;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        if (part.empty() || part == ".")
            continue;
        if (part != "..") {
            parts.push_back(part);
        } else if (parts.size() > up) {
            parts.pop_back();
        } else if (!absolute) {
            parts.push_back(part);
            up++;
        }
    }
    std::string out = absolute ? "/" : "";
    for (size_t i = 0; i < parts.size(); i++)
        out.append(i > 0 ? "/" : "").append(parts[i]);
    return out.empty() ? "." : out;
}

// The real path of the directory of absolute with the last part of it,
// when that part is no symbolic link: the real path of the file, found
// with one system call where resolving the path takes one per directory.
// Empty when it cannot tell.
std::string inRealDir(QvFileNames &fileNames, const std::string &absolute)
{
    size_t slash = absolute.rfind('/');
    if (slash == 0 || slash == std::string::npos || slash + 1 == absolute.size())
        return "";
    std::string dir = absolute.substr(0, slash);
    auto it = fileNames.realDirs.find(dir);
    if (it == fileNames.realDirs.end()) {
        char *real = realpath(dir.c_str(), nullptr);
        it = fileNames.realDirs.emplace(dir, real != nullptr ? real : "").first;
        std::free(real);
    }
    if (it->second.empty())
        return "";
    std::string file = (it->second == "/" ? "" : it->second) + absolute.substr(slash);
    struct stat st;
    if (lstat(file.c_str(), &st) != 0 || S_ISLNK(st.st_mode))
        return "";
    return file;
}

// The file that absolute names: its real path, when it has one.
std::string fileOf(QvFileNames &fileNames, const std::string &absolute)
{
    std::string file = inRealDir(fileNames, absolute);
    if (!file.empty())
        return file;
    char *real = realpath(absolute.c_str(), nullptr);
    if (real == nullptr)
        return absolute;
    file = real;
    std::free(real);
    return file;
}

// What a name spelt in dir becomes: relative to cwd when the file lies
// below it, else absolute. The file's key goes to *file.
std::string spelling(QvFileNames &fileNames, const std::string &cwd, std::string_view dir, std::string_view name,
                     std::string *file)
{
    std::string path = name[0] == '/' ? lexical(name) : lexical(std::string(dir).append(name));
    if (cwd.empty()) {
        *file = path;
        return path;
    }
    std::string absolute = path[0] == '/' ? path : lexical(cwd + "/" + path);
    auto given = fileNames.realOfGiven.find(absolute);
    *file = given != fileNames.realOfGiven.end() ? given->second : fileOf(fileNames, absolute);
    if (cwd == "/")
        return absolute.size() > 1 ? absolute.substr(1) : absolute;
    if (absolute.size() > cwd.size() + 1 && absolute.compare(0, cwd.size(), cwd) == 0 && absolute[cwd.size()] == '/')
        return absolute.substr(cwd.size() + 1);
    return absolute;
}

} // namespace

void qv_FileNamesGiven(QvFiles &files, const char *const *paths, int count)
{
    QvFileNames &fileNames = files.names;
    fileNames.byFile.clear();
    fileNames.met.clear();
    fileNames.realOfGiven.clear();
    fileNames.realDirs.clear();
    std::string cwd = currentDir();
    for (int i = 0; i < count; i++) {
        if (paths[i][0] == '\0')
            continue;
        std::string file;
        std::string shown = spelling(fileNames, cwd, "", paths[i], &file);
        fileNames.byFile.emplace(file, qv_InternName(files, paths[i]));
        if (!cwd.empty())
            fileNames.realOfGiven.emplace(shown[0] == '/' ? shown : lexical(cwd + "/" + shown), file);
    }
}

const char *qv_FileNamed(QvFiles &files, std::string_view dir, std::string_view name)
{
    if (name.empty())
        return qv_InternName(files, "");
    QvFileNames &fileNames = files.names;
    // The calling directory is the report's and does not change while it
    // loads, but a caller may move between loads.
    std::string cwd = currentDir();
    std::string key = cwd;
    key.append(1, '\0').append(name[0] == '/' ? std::string_view() : dir).append(1, '\0').append(name);
    auto it = fileNames.met.find(key);
    if (it != fileNames.met.end())
        return it->second;
    std::string file;
    std::string shown = spelling(fileNames, cwd, dir, name, &file);
    const char *interned = fileNames.byFile.emplace(file, qv_InternName(files, shown.c_str())).first->second;
    fileNames.met.emplace(std::move(key), interned);
    return interned;
}

std::string qv_SourceDir(std::string_view source)
{
    size_t slash = source.rfind('/');
    return slash == std::string_view::npos ? "" : std::string(source.substr(0, slash + 1));
}

int Qv_GivenFiles(ClientData data, Tcl_Interp *interp, int argc, const char *argv[])
{
    qv_FileNamesGiven(*static_cast<QvFiles *>(data), argv + 1, argc - 1);
    Tcl_ResetResult(interp);
    return TCL_OK;
}
