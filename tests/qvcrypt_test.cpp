// The build step that enciphers the report script.
#include <string>

#include <gtest/gtest.h>

#include "run_child.h"

namespace {

const std::string qvcrypt = std::string(QV_BIN) + "/../tools/qvcrypt";

TEST(Qvcrypt, RefusesAKeyCryptCannotUse)
{
    TempScript main("# @(#) main 1.0\nputs hi\n", "main.tcl");
    std::string out = main.dir + "/out.cpp";
    ChildResult r = runChild({qvcrypt, out, "!!bad key", main.path});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot use the key given in QV_SCRIPT_KEY"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(out), "");
}

TEST(Qvcrypt, WritesStateCiphertextAndIdentsButNotTheKeyOrText)
{
    TempScript main("# @(#) main 1.0 2026-12-20\nputs {the plain text}\n", "main.tcl");
    TempScript mod("# @(#) mod 1.1 2026-12-20\nproc p {} {}\n", "mod.tcl");
    std::string out = main.dir + "/out.cpp";
    ChildResult r = runChild({qvcrypt, out, "Zq.9/xW", main.path, mod.path});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string src = slurp(out);
    EXPECT_EQ(src.find("Zq.9/xW"), std::string::npos);
    EXPECT_EQ(src.find("plain text"), std::string::npos);
    size_t a = src.find("\"@(#) main 1.0 2026-12-20\""), b = src.find("\"@(#) mod 1.1 2026-12-20\"");
    EXPECT_NE(a, std::string::npos);
    EXPECT_NE(b, std::string::npos);
    EXPECT_LT(a, b); // the identification texts keep the order of the sources
    EXPECT_NE(src.find("qv_script_length = " +
                       std::to_string(std::string("# @(#) mod 1.1 2026-12-20\nproc p {} {}\n"
                                                  "# @(#) main 1.0 2026-12-20\nputs {the plain text}\n")
                                          .size())),
              std::string::npos);
}

TEST(Qvcrypt, SourceWithoutIdentificationFails)
{
    TempScript main("puts hi\n", "main.tcl");
    ChildResult r = runChild({qvcrypt, main.dir + "/out.cpp", "Zq.9/xW", main.path});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no @(#) identification line"), std::string::npos) << r.err;
}

} // namespace
