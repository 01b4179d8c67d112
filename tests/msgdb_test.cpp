// The msgdb command as registered: one database for each interpreter, its
// messages to that interpreter.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tcl.h>

#include "common/file_table.h"
#include "msgdb/msgdb.h"

namespace {

std::string fixture(const std::string &name)
{
    return std::string(QV_TEST_SRC) + "/fixtures/msgdb/" + name;
}

std::string eval(Tcl_Interp *interp, const std::string &cmd, int *code = nullptr)
{
    int rc = Tcl_Eval(interp, cmd.c_str());
    if (code != nullptr)
        *code = rc;
    return Tcl_GetStringResult(interp);
}

std::string load(Tcl_Interp *interp, const std::string &name, int *code)
{
    const char *words[3] = {"msgdb", "load", nullptr};
    std::string path = fixture(name);
    words[2] = path.c_str();
    char *cmd = Tcl_Merge(3, words);
    std::string out = eval(interp, cmd, code);
    Tcl_Free(cmd);
    return out;
}

TEST(Msgdb, RegisteredWithItsOwnStateAndDeleteProcedure)
{
    Tcl_Interp *interp = Tcl_CreateInterp();
    ASSERT_EQ(MSGDB_Init(interp), TCL_OK);
    Tcl_CmdInfo info;
    ASSERT_EQ(Tcl_GetCommandInfo(interp, "msgdb", &info), 1);
    EXPECT_EQ(info.isNativeObjectProc, 0);
    EXPECT_EQ(info.proc, MSGDB_msgdb);
    EXPECT_NE(info.clientData, nullptr);
    EXPECT_NE(info.deleteProc, nullptr);
    Tcl_DeleteInterp(interp);
}

TEST(Msgdb, EachInterpreterHasItsOwnDatabaseCursorAndFilter)
{
    Tcl_Interp *a = Tcl_CreateInterp();
    Tcl_Interp *b = Tcl_CreateInterp();
    ASSERT_EQ(MSGDB_Init(a), TCL_OK);
    ASSERT_EQ(MSGDB_Init(b), TCL_OK);
    int code;
    eval(a, "msgdb init");
    load(a, "a.qve", &code);
    ASSERT_EQ(code, TCL_OK);
    // b's database is empty: a's records are not there.
    EXPECT_EQ(eval(b, "msgdb get msgid 3"), "");
    EXPECT_EQ(eval(b, "msgdb stats"), "");
    eval(a, "msgdb set 3");
    EXPECT_EQ(eval(a, "msgdb get msgid"), "A2");
    // A load's messages go to its own interpreter; a's counts stay a's.
    EXPECT_EQ(load(b, "toollines.qve", &code), "{tchk: t.c: bad option} {tdfc: t.c: internal error} {tot_o: link failed}");
    EXPECT_EQ(code, TCL_ERROR);
    EXPECT_STREQ(Tcl_GetStringResult(a), "A2");
    EXPECT_EQ(eval(a, "lindex [msgdb stats] 0"), "5");
    eval(a, "msgdb filter on");
    EXPECT_EQ(eval(a, "msgdb filter"), "1");
    EXPECT_EQ(eval(b, "msgdb filter"), "0");
    // Deleting one leaves the other's command and records working.
    eval(b, "msgdb init");
    load(b, "a.qve", &code);
    Tcl_DeleteInterp(a);
    EXPECT_EQ(eval(b, "msgdb get msgid 3"), "A2");
    EXPECT_EQ(eval(b, "lindex [msgdb stats] 0"), "5");
    Tcl_DeleteInterp(b);
}

// Tcl's own quoting of one list element.
std::string tclElement(const std::string &text, bool first)
{
    int flags;
    std::string out((size_t)Tcl_ScanElement(text.c_str(), &flags) + 1, '\0');
    if (!first)
        flags |= TCL_DONT_QUOTE_HASH;
    out.resize((size_t)Tcl_ConvertElement(text.c_str(), &out[0], flags));
    return out;
}

std::vector<std::string> split(const std::string &list)
{
    int n;
    const char **words;
    if (Tcl_SplitList(nullptr, list.c_str(), &n, &words) != TCL_OK)
        return {"(not a list)"};
    std::vector<std::string> out(words, words + n);
    Tcl_Free(reinterpret_cast<char *>(words));
    return out;
}

// A listing of elements, quoted as Tcl quotes them.
std::string asTcl(const std::vector<std::string> &elements)
{
    std::string out;
    for (size_t i = 0; i < elements.size(); i++)
        out += (i ? " " : "") + tclElement(elements[i], i == 0);
    return out;
}

// A listing of {count text} pairs, quoted as Tcl quotes them.
std::string pairsAsTcl(const std::vector<std::string> &pairs)
{
    std::string out;
    for (size_t i = 0; i < pairs.size(); i++) {
        std::vector<std::string> pair = split(pairs[i]);
        if (pair.size() != 2)
            return "(not a pair) " + pairs[i];
        out += (i ? " {" : "{") + tclElement(pair[0], true) + " " + tclElement(pair[1], false) + "}";
    }
    return out;
}

TEST(Msgdb, ListingsQuoteEveryCharacterAsTclDoes)
{
    // Every byte a message can hold, alone, inside a word and after a blank.
    std::string path = std::string(testing::TempDir()) + "/quoting.qve";
    {
        std::ofstream out(path, std::ios::binary);
        int line = 1;
        for (int b = 2; b < 256; b++) {
            if (b == '\n')
                continue;
            std::string c(1, (char)b);
            for (const std::string &msg : {c, "x" + c + "y", "x y" + c, c + "{"})
                out << "@q.c\001Error\001Q\001" << line++ << "\001\001\001Syntax\001" << msg << "\n";
        }
    }
    Tcl_Interp *interp = Tcl_CreateInterp();
    ASSERT_EQ(MSGDB_Init(interp), TCL_OK);
    eval(interp, "msgdb init");
    const char *words[3] = {"msgdb", "load", path.c_str()};
    char *cmd = Tcl_Merge(3, words);
    int code;
    eval(interp, cmd, &code);
    Tcl_Free(cmd);
    ASSERT_EQ(code, TCL_OK);

    std::string forms = eval(interp, "msgdb unexpanded");
    std::vector<std::string> formPairs = split(forms);
    ASSERT_GT(formPairs.size(), 100u);
    EXPECT_EQ(forms, pairsAsTcl(formPairs));
    size_t messages = 0;
    for (const std::string &form : formPairs) {
        const char *ask[3] = {"msgdb", "expanded", nullptr};
        std::string key = split(form).at(1);
        ask[2] = key.c_str();
        cmd = Tcl_Merge(3, ask);
        std::string exps = eval(interp, cmd);
        Tcl_Free(cmd);
        std::vector<std::string> expPairs = split(exps);
        ASSERT_FALSE(expPairs.empty()) << key;
        EXPECT_EQ(exps, pairsAsTcl(expPairs)) << key;
        for (const std::string &exp : expPairs) {
            std::string msg = split(exp).at(1);
            ask[1] = "formatted";
            ask[2] = msg.c_str();
            cmd = Tcl_Merge(3, ask);
            std::string recs = eval(interp, cmd);
            Tcl_Free(cmd);
            ASSERT_EQ(split(recs).size(), 1u) << msg;
            EXPECT_EQ(recs, asTcl(split(recs))) << msg;
            messages++;
        }
    }
    EXPECT_EQ(messages, 253u * 4); // every line a message of its own
    Tcl_DeleteInterp(interp);
    std::remove(path.c_str());
}

} // namespace
