// Shared by the API database tests: an interpreter with the apidb command,
// a scratch directory, and direct access to the database object.
#ifndef QV_TESTS_APIDB_FIXTURE_H
#define QV_TESTS_APIDB_FIXTURE_H

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tcl.h>

#include "apidb/apidb.h"
#include "apidb/db.h"
#include "common/file_table.h"

class ApidbTest : public ::testing::Test {
protected:
    Tcl_Interp *interp = nullptr;
    ApiDB *db = nullptr;
    std::filesystem::path dir;

    void SetUp() override
    {
        // The start-up annotation file has tests of its own.
        unsetenv("QUOVIS");
        interp = Tcl_CreateInterp();
        ASSERT_EQ(APIDB_Init(interp), TCL_OK) << Tcl_GetStringResult(interp);
        Tcl_CmdInfo info;
        ASSERT_TRUE(Tcl_GetCommandInfo(interp, "apidb", &info));
        db = static_cast<ApiDB *>(info.clientData);
        std::string tmpl = (std::filesystem::temp_directory_path() / "apidbXXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
    }

    void TearDown() override
    {
        if (interp != nullptr)
            Tcl_DeleteInterp(interp);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // Runs apidb with the given words; the result is in result().
    int apidb(std::initializer_list<std::string> words)
    {
        std::vector<std::string> w(words);
        std::vector<const char *> argv{"apidb"};
        for (const std::string &s : w)
            argv.push_back(s.c_str());
        argv.push_back(nullptr);
        Tcl_ResetResult(interp);
        return APIDB_apidb(db, interp, (int)argv.size() - 1, argv.data());
    }

    std::string result() const { return Tcl_GetStringResult(interp); }

    // The error code the last command left.
    std::string errorCode() const
    {
        Tcl_Obj *opts = Tcl_GetReturnOptions(interp, TCL_ERROR);
        Tcl_IncrRefCount(opts);
        Tcl_Obj *key = Tcl_NewStringObj("-errorcode", -1);
        Tcl_IncrRefCount(key);
        Tcl_Obj *val = nullptr;
        Tcl_DictObjGet(nullptr, opts, key, &val);
        std::string code = val != nullptr ? Tcl_GetString(val) : "";
        Tcl_DecrRefCount(key);
        Tcl_DecrRefCount(opts);
        return code;
    }

    // The result as a list.
    std::vector<std::string> elements() const
    {
        int n;
        const char **v;
        std::vector<std::string> out;
        if (Tcl_SplitList(nullptr, Tcl_GetStringResult(interp), &n, &v) != TCL_OK)
            return out;
        for (int i = 0; i < n; i++)
            out.push_back(v[i]);
        Tcl_Free(reinterpret_cast<char *>(v));
        return out;
    }

    std::string write(const std::string &name, const std::string &content)
    {
        std::filesystem::path p = dir / name;
        std::ofstream(p, std::ios::binary) << content;
        return p.string();
    }

    static std::string fixture(const std::string &name)
    {
        return std::string(QV_TEST_SRC) + "/fixtures/apidb/" + name;
    }

    static std::string slurp(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // Loads symbol-file text written to a scratch file; answers its path.
    std::string load(const std::string &name, const std::string &content)
    {
        std::string p = write(name, content);
        EXPECT_EQ(apidb({"load", p}), TCL_OK) << result();
        return p;
    }

    std::vector<int> stats(const std::string &file = "")
    {
        int rc = file.empty() ? apidb({"stats"}) : apidb({"stats", file});
        EXPECT_EQ(rc, TCL_OK) << result();
        std::vector<int> v;
        std::istringstream in(result());
        int x;
        while (in >> x)
            v.push_back(x);
        return v;
    }

    // Record of a name in a table keyed by identity, or null.
    template <typename T> T *record(int slot, const char *name)
    {
        Tcl_HashEntry *id = apiFind(db, identTab, name);
        if (id == nullptr)
            return nullptr;
        Tcl_HashEntry *e = apiFind(db, slot, id);
        return e != nullptr ? static_cast<T *>(Tcl_GetHashValue(e)) : nullptr;
    }

    // Static record of a name in a source file, or null.
    template <typename T> T *staticRecord(int slot, const char *name, const char *file)
    {
        Tcl_HashEntry *id = apiFind(db, identTab, name);
        if (id == nullptr)
            return nullptr;
        StaticKey key{qv_InternName(*qv_Files(interp), file), id};
        Tcl_HashEntry *e = apiFind(db, slot, &key);
        return e != nullptr ? static_cast<T *>(Tcl_GetHashValue(e)) : nullptr;
    }
};

#endif
