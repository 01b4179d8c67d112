// Runs a program as a child process and collects what it wrote and how it ended.
#ifndef QV_TESTS_RUN_CHILD_H
#define QV_TESTS_RUN_CHILD_H

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

struct ChildResult {
    int status = -1; // exit status, or 128 + signal
    std::string out;
    std::string err;
};

inline std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// env: NAME=VALUE to set, or NAME alone to unset. cwd empty: the caller's.
inline ChildResult runChild(const std::vector<std::string> &argv,
                            const std::vector<std::string> &env = {},
                            const std::string &cwd = "")
{
    ChildResult r;
    std::string tmpl = (std::filesystem::temp_directory_path() / "qvchildXXXXXX").string();
    std::vector<char> dir(tmpl.begin(), tmpl.end());
    dir.push_back('\0');
    if (mkdtemp(dir.data()) == nullptr)
        return r;
    std::string outPath = std::string(dir.data()) + "/out", errPath = std::string(dir.data()) + "/err";
    pid_t pid = fork();
    if (pid == 0) {
        int o = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int n = open("/dev/null", O_RDONLY);
        dup2(n, 0);
        dup2(o, 1);
        dup2(e, 2);
        for (const std::string &kv : env) {
            size_t eq = kv.find('=');
            if (eq == std::string::npos)
                unsetenv(kv.c_str());
            else
                setenv(kv.substr(0, eq).c_str(), kv.substr(eq + 1).c_str(), 1);
        }
        if (!cwd.empty() && chdir(cwd.c_str()) != 0)
            _exit(126);
        std::vector<char *> args;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(125);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    r.out = slurp(outPath);
    r.err = slurp(errPath);
    unlink(outPath.c_str());
    unlink(errPath.c_str());
    rmdir(dir.data());
    return r;
}

// A script file in a fresh temporary directory; removed with the object.
struct TempScript {
    std::string dir, path;
    explicit TempScript(const std::string &text, const std::string &name = "script.tcl")
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "qvscriptXXXXXX").string();
        std::vector<char> d(tmpl.begin(), tmpl.end());
        d.push_back('\0');
        dir = mkdtemp(d.data());
        path = dir + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
    }
    ~TempScript()
    {
        std::string cmd = "rm -rf '" + dir + "'";
        if (std::system(cmd.c_str()) != 0) {
        }
    }
};

#endif
