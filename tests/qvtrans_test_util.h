// Helpers shared by the qvtrans tests: databases and streams from strings,
// captured output, and the banner a fault writes.
#ifndef QVTRANS_TEST_UTIL_H
#define QVTRANS_TEST_UTIL_H

#include "basics.h"
#include "database.h"
#include "input.h"
#include "output.h"
#include "translator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace qvt_test {

// The handle the tests share, its parts joined as a translation joins them;
// never destroyed, as the suites use it to their end.
inline qvtrans::Translator &T()
{
    static qvtrans::Translator &t = [] () -> qvtrans::Translator & {
        qvtrans::Translator *made = new qvtrans::Translator;
        made->out.to = stderr;
        made->in.model = &made->database.model;
        made->writer.out = &made->out;
        made->writer.model = &made->database.model;
        return *made;
    }();
    return t;
}

inline std::string fixture(const std::string &name)
{
    return std::string(QV_TEST_SRC) + "/fixtures/qvtrans/" + name;
}

inline std::string read_all(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_all(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A temporary stream holding text, positioned at its start.
inline FILE *stream_of(const std::string &text)
{
    FILE *f = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), f);
    std::rewind(f);
    return f;
}

// A stream that gives text, then fails with the error err as a device does.
inline FILE *failing_stream(const std::string &text, int err)
{
    struct source {
        std::string text;
        std::size_t pos;
        int err;
    };
    cookie_io_functions_t io{};
    io.read = [](void *cookie, char *buf, std::size_t size) -> ssize_t {
        source *s = static_cast<source *>(cookie);
        if (s->pos == s->text.size()) {
            errno = s->err;
            return -1;
        }
        std::size_t n = std::min(size, s->text.size() - s->pos);
        std::memcpy(buf, s->text.data() + s->pos, n);
        s->pos += n;
        return static_cast<ssize_t>(n);
    };
    io.close = [](void *cookie) {
        delete static_cast<source *>(cookie);
        return 0;
    };
    return fopencookie(new source{text, 0, err}, "r", io);
}

// Empties the database and what the writer kept of its entries.
inline void forget_db()
{
    T().database.release();
    qvtrans::forget_shown(T().writer);
    T().loaded = false;
}

// Loads an encoded database given as text.
inline void load_db(const std::string &encoded)
{
    forget_db();
    qvtrans::read_database(qvt_test::T().database, stream_of(encoded));
    T().loaded = true;
}

// A scratch directory for the test, removed with it.
struct temp_dir {
    std::string path;
    temp_dir()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "qvtrans_test_XXXXXX").string();
        path = mkdtemp(tmpl.data());
    }
    ~temp_dir() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string operator/(const std::string &name) const { return path + "/" + name; }
};

// Runs qvdbgen on a catalogue file and loads the database it writes.
inline void load_catalogue(const std::string &catalogue_path)
{
    temp_dir dir;
    std::string db = dir / "db";
    std::string cmd = std::string(QV_BIN) + "/qvdbgen '" + catalogue_path + "' '" + db + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    forget_db();
    FILE *f = std::fopen(db.c_str(), "r");
    ASSERT_NE(f, nullptr);
    qvtrans::read_database(qvt_test::T().database, f);
    T().loaded = true;
}

// The number of the entry named name in the loaded database.
inline unsigned num(const std::string &name)
{
    for (unsigned i = 0; i < qvt_test::T().database.model.ENTRIES.count; i++)
        if (name == qvt_test::T().database.model.ENTRIES.items[i].name)
            return i;
    ADD_FAILURE() << "no entry " << name;
    return 0;
}

inline std::string nums(const std::string &name)
{
    return std::to_string(num(name));
}

// Closes the record writer's source file, as at program start.
inline void reset_source_state()
{
    if (!qvt_test::T().writer.current_file_name.empty() && qvt_test::T().writer.file != nullptr)
        std::fclose(qvt_test::T().writer.file);
    qvt_test::T().writer.file = nullptr;
    qvt_test::T().writer.current_file_name.clear();
    qvt_test::T().writer.current_line = 0;
    qvt_test::T().writer.in_format_param = 0;
}

// Sends the output to a temporary file, to be read back with taken().
struct capture {
    FILE *f;
    capture()
    {
        qvtrans::out_flush(qvt_test::T().out);
        f = std::tmpfile();
        qvt_test::T().out.to = f;
    }
    std::string taken()
    {
        qvtrans::out_flush(qvt_test::T().out);
        std::fflush(f);
        std::rewind(f);
        std::string s;
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            s.append(buf, n);
        return s;
    }
    ~capture()
    {
        qvtrans::out_flush(qvt_test::T().out);
        qvt_test::T().out.to = stderr;
        std::fclose(f);
    }
};

// Translates a whole stream: its output, and the LKF_tot result of each record.
struct translation {
    std::string out;
    std::string results; // one digit per record
};

inline translation translate(const std::string &stream)
{
    capture c;
    FILE *in = stream_of(stream);
    qvt_test::T().in.file = in;
    qvtrans::input_reset(qvt_test::T().in);
    translation t;
    qvtrans::error e;
    while (qvtrans::input_next_error(qvt_test::T().in, qvt_test::T().out, &e))
        t.results += static_cast<char>('0' + qvtrans::LKF_tot(qvt_test::T().writer, &e));
    t.out = c.taken();
    qvt_test::T().in.file = nullptr;
    std::fclose(in);
    return t;
}

// What fault writes for message.
inline std::string banner(const std::string &message)
{
    std::string stars(65, '*');
    return "\n\n\n" + stars + "\n\n              ERROR:     " + message + "\n\n" + stars + "\n\n\n";
}

// The record's fields, split at the byte 0x01 (without the leading "@" and
// the trailing newline).
inline std::vector<std::string> fields(const std::string &record)
{
    std::vector<std::string> out;
    std::string r = record;
    if (!r.empty() && r[0] == '@')
        r.erase(0, 1);
    if (!r.empty() && r.back() == '\n')
        r.pop_back();
    std::size_t start = 0;
    for (;;) {
        std::size_t sep = r.find('\001', start);
        out.push_back(r.substr(start, sep - start));
        if (sep == std::string::npos)
            break;
        start = sep + 1;
    }
    return out;
}

// What a program run gave.
struct run_result {
    int status; // exit status, or -1 when it did not exit
    std::string out, err;
};

// Runs a program of the build with arguments, standard output and standard
// error kept apart. With err_to, standard error goes there instead (and is not
// read back); an empty err_to closes it.
inline run_result run_program(const std::string &program, const std::vector<std::string> &args,
                              const char *err_to = nullptr)
{
    temp_dir dir;
    std::string out = dir / "out", err = err_to != nullptr ? err_to : dir / "err";
    pid_t pid = fork();
    if (pid == 0) {
        std::freopen(out.c_str(), "w", stdout);
        if (err.empty())
            close(2);
        else
            std::freopen(err.c_str(), "w", stderr);
        std::vector<char *> argv;
        std::string path = std::string(QV_BIN) + "/" + program;
        argv.push_back(const_cast<char *>(path.c_str()));
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, read_all(out),
            err_to != nullptr ? "" : read_all(err)};
}

// Matches output that holds text.
class holds_matcher : public ::testing::MatcherInterface<const std::string &> {
public:
    explicit holds_matcher(std::string text) : text_(std::move(text)) {}
    bool MatchAndExplain(const std::string &s, ::testing::MatchResultListener *) const override
    {
        return s.find(text_) != std::string::npos;
    }
    void DescribeTo(std::ostream *os) const override { *os << "holds \"" << text_ << "\""; }

private:
    std::string text_;
};

inline ::testing::Matcher<const std::string &> holds(const std::string &text)
{
    return ::testing::MakeMatcher(new holds_matcher(text));
}

} // namespace qvt_test

// The statement as the program runs it: a fault ends it with what was
// written before and the banner, and status 1, as a translation and main do.
#define QVT_AS_PROGRAM(statement)                                                                 \
    do {                                                                                          \
        try {                                                                                     \
            statement;                                                                            \
        } catch (const qvtrans::Fault &f) {                                                       \
            std::string told = f.message;                                                         \
            try {                                                                                 \
                qvtrans::out_flush(qvt_test::T().out);                                            \
            } catch (const qvtrans::Fault &g) {                                                   \
                told = g.message;                                                                 \
            }                                                                                     \
            qvtrans::fault_banner(stderr, told);                                                  \
            std::exit(1);                                                                         \
        }                                                                                         \
    } while (0)

// The program stops through fault with this message.
#define EXPECT_FAULT(statement, message)                                                          \
    EXPECT_EXIT(QVT_AS_PROGRAM(statement), ::testing::ExitedWithCode(1),                          \
                qvt_test::holds(std::string("ERROR:     ") + (message) + "\n\n"))

#endif
