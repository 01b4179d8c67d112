// qvdbgen [-H HEADER] [-p PREFIX] CATALOGUE DATABASE
//
// Reads an error catalogue (format in qvtrans/README.md) and writes the error
// database that qvtrans loads. With -H it also writes a C header that gives
// each entry's number, the number the raw error stream names it by.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char *const type_names[] = {
    "upb", "hash", "identifier", "type", "c_ptr", "typequal", "exp", "MESSAGE", "STRING",
    "nat", "token", "f_pars", "ti_app", "range", "op", "unsigned_int", "stat_nm", "integer",
    "storage", "sue_type", "pp_d", "file_p", "character", "s_type", "IMESSAGE", "tk_pars",
    "sort", "file_p_set",
};

// Property slots, in the order of the entries' flag vectors.
const char *const property_names[] = {"ANSI", "TOKEN", "IMPLEMENTATION", "portability", "SYNTAX",
                                      "XPG4"};
enum { P_ANSI = 0, P_XPG4 = 5, N_PROPS = 6 };

enum { KEY_ANSI = 1, KEY_XPG4 = 6, KEY_MESSAGE = 7 };

struct piece {
    bool is_param;
    std::string text; // the literal text, or the parameter's name
};

struct param_decl {
    std::string type, name;
};

struct key_decl {
    std::string name;
    unsigned number;
    std::string text; // as written; parsed once the entry's parameters are all known
    int line;
    std::vector<piece> format;
};

struct entry_decl {
    std::string name;
    int line;
    bool props[N_PROPS] = {};
    std::vector<param_decl> params;
    std::vector<key_decl> keys;
};

struct catalogue {
    std::string name;
    std::vector<entry_decl> entries;
};

std::string source_name;
int errors;

void complain(int line, const std::string &text)
{
    std::cerr << "qvdbgen: " << source_name << ":" << line << ": " << text << "\n";
    errors++;
}

// Splits a line into words: bare words, or quoted strings with C escapes.
// Returns false (after complaining) when a string is malformed.
bool split_words(const std::string &line, int lineno, std::vector<std::string> &words)
{
    std::size_t i = 0;
    while (i < line.size()) {
        unsigned char c = static_cast<unsigned char>(line[i]);
        if (std::isspace(c)) {
            i++;
            continue;
        }
        if (c == '#' && words.empty())
            return true;
        std::string word;
        if (c != '"') {
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])))
                word.push_back(line[i++]);
            words.push_back(word);
            continue;
        }
        for (i++;; i++) {
            if (i >= line.size()) {
                complain(lineno, "string without its closing quote");
                return false;
            }
            char d = line[i];
            if (d == '"')
                break;
            if (d != '\\') {
                word.push_back(d);
                continue;
            }
            if (++i >= line.size()) {
                complain(lineno, "string without its closing quote");
                return false;
            }
            switch (line[i]) {
            case 'n': word.push_back('\n'); break;
            case 't': word.push_back('\t'); break;
            case 'r': word.push_back('\r'); break;
            case '\\': word.push_back('\\'); break;
            case '"': word.push_back('"'); break;
            case 'x': {
                int value = 0, digits = 0;
                while (digits < 2 && i + 1 < line.size() &&
                       std::isxdigit(static_cast<unsigned char>(line[i + 1]))) {
                    char h = line[++i];
                    value = value * 16 + (std::isdigit(static_cast<unsigned char>(h))
                                              ? h - '0'
                                              : std::tolower(static_cast<unsigned char>(h)) - 'a' + 10);
                    digits++;
                }
                if (digits == 0) {
                    complain(lineno, "\\x without hexadecimal digits");
                    return false;
                }
                word.push_back(static_cast<char>(value));
                break;
            }
            default:
                complain(lineno, std::string("unknown escape \\") + line[i]);
                return false;
            }
        }
        i++;
        words.push_back(word);
    }
    return true;
}

bool known_type(const std::string &name)
{
    for (const char *t : type_names)
        if (name == t)
            return true;
    return false;
}

int property_slot(const std::string &name)
{
    for (int i = 0; i < N_PROPS; i++)
        if (strcasecmp(name.c_str(), property_names[i]) == 0)
            return i;
    return -1;
}

// A format: literal text with {name} for a parameter's value and {{ for "{".
bool parse_format(const std::string &text, const entry_decl &e, int lineno, std::vector<piece> &out)
{
    std::string literal;
    for (std::size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        if (c == '\n' || c == '\001') {
            complain(lineno, "a message text may hold no newline and no byte 0x01: records are lines");
            return false;
        }
        if (c != '{') {
            literal.push_back(c);
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '{') {
            literal.push_back('{');
            i++;
            continue;
        }
        std::size_t close = text.find('}', i);
        if (close == std::string::npos) {
            complain(lineno, "\"{\" without its \"}\" (write {{ for a brace)");
            return false;
        }
        std::string name = text.substr(i + 1, close - i - 1);
        bool found = false;
        for (const param_decl &p : e.params)
            found = found || p.name == name;
        if (!found) {
            complain(lineno, "entry " + e.name + " has no parameter \"" + name + "\"");
            return false;
        }
        if (!literal.empty())
            out.push_back({false, literal});
        literal.clear();
        out.push_back({true, name});
        i = close;
    }
    if (!literal.empty() || out.empty())
        out.push_back({false, literal});
    return true;
}

bool parse_number(const std::string &word, unsigned &value)
{
    if (word.empty() || word.size() > 9)
        return false;
    for (char c : word)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    value = static_cast<unsigned>(std::stoul(word));
    return true;
}

void add_key(entry_decl &e, int lineno, const std::string &name, unsigned number,
             const std::string &text)
{
    for (const key_decl &k : e.keys)
        if (k.number == number) {
            complain(lineno, "entry " + e.name + " has key " + std::to_string(number) + " twice");
            return;
        }
    e.keys.push_back(key_decl{name, number, text, lineno, {}});
}

bool wants(const std::vector<std::string> &w, std::size_t n, int lineno, const char *usage)
{
    if (w.size() == n)
        return true;
    complain(lineno, std::string("should be: ") + usage);
    return false;
}

void read_catalogue(std::istream &in, catalogue &cat)
{
    std::map<std::string, int> names;
    std::string line;
    entry_decl *e = nullptr;
    for (int lineno = 1; std::getline(in, line); lineno++) {
        std::vector<std::string> w;
        if (!split_words(line, lineno, w) || w.empty())
            continue;
        const std::string &d = w[0];
        if (d == "database") {
            if (wants(w, 2, lineno, "database NAME"))
                cat.name = w[1];
            continue;
        }
        if (d == "entry") {
            if (!wants(w, 2, lineno, "entry NAME"))
                continue;
            auto seen = names.find(w[1]);
            if (seen != names.end()) {
                complain(lineno, "entry " + w[1] + " is already defined on line " +
                                     std::to_string(seen->second));
            }
            names[w[1]] = lineno;
            cat.entries.push_back(entry_decl{});
            e = &cat.entries.back();
            e->name = w[1];
            e->line = lineno;
            continue;
        }
        if (e == nullptr) {
            complain(lineno, "\"" + d + "\" outside an entry (begin one with: entry NAME)");
            continue;
        }
        if (d == "properties") {
            for (std::size_t i = 1; i < w.size(); i++) {
                int slot = property_slot(w[i]);
                if (slot < 0)
                    complain(lineno, "unknown property \"" + w[i] +
                                         "\" (ANSI TOKEN IMPLEMENTATION portability SYNTAX XPG4)");
                else
                    e->props[slot] = true;
            }
        } else if (d == "param") {
            if (!wants(w, 3, lineno, "param TYPE NAME"))
                continue;
            if (!known_type(w[1]))
                complain(lineno, "unknown parameter type \"" + w[1] + "\"");
            for (const param_decl &p : e->params)
                if (p.name == w[2])
                    complain(lineno, "entry " + e->name + " has parameter \"" + w[2] + "\" twice");
            e->params.push_back({w[1], w[2]});
        } else if (d == "ansi") {
            if (!wants(w, 2, lineno, "ansi SECTION"))
                continue;
            if (w[1].empty())
                complain(lineno, "empty ANSI section");
            e->props[P_ANSI] = true;
            add_key(*e, lineno, "ANSI", KEY_ANSI, w[1]);
        } else if (d == "xpg4") {
            if (wants(w, 2, lineno, "xpg4 TEXT")) {
                e->props[P_XPG4] = true;
                add_key(*e, lineno, "XPG4", KEY_XPG4, w[1]);
            }
        } else if (d == "message") {
            if (wants(w, 2, lineno, "message TEXT"))
                add_key(*e, lineno, "MESSAGE", KEY_MESSAGE, w[1]);
        } else if (d == "key") {
            unsigned number;
            if (!wants(w, 3, lineno, "key NUMBER TEXT"))
                continue;
            if (!parse_number(w[1], number))
                complain(lineno, "key number \"" + w[1] + "\" is not a decimal number");
            else
                add_key(*e, lineno, "key " + w[1], number, w[2]);
        } else {
            complain(lineno, "unknown directive \"" + d + "\"");
        }
    }
    for (entry_decl &en : cat.entries) {
        for (key_decl &k : en.keys)
            parse_format(k.text, en, k.line, k.format);
        auto has_key = [&](unsigned n) {
            for (const key_decl &k : en.keys)
                if (k.number == n)
                    return true;
            return false;
        };
        if (!has_key(KEY_MESSAGE))
            complain(en.line, "entry " + en.name + " has no message line");
        if (en.props[P_ANSI] && !has_key(KEY_ANSI))
            complain(en.line, "entry " + en.name + " is ANSI but has no ansi line");
        if (en.props[P_XPG4] && !has_key(KEY_XPG4))
            complain(en.line, "entry " + en.name + " is XPG4 but has no xpg4 line");
    }
}

// The database encoding.
void put_string(std::ostream &out, const std::string &s)
{
    out << s.size() << ' ' << s << '\n';
}

void put_param(std::ostream &out, const param_decl &p, unsigned number)
{
    put_string(out, p.type);
    put_string(out, p.name);
    out << number << '\n';
}

void write_database(std::ostream &out, const catalogue &cat)
{
    put_string(out, cat.name);
    put_string(out, "");
    put_string(out, "");
    put_string(out, "");
    unsigned code = 1;
    for (const char *t : type_names) { // TYPES; hash and identifier share a code
        out << "1 ";
        put_string(out, t);
        out << code << '\n';
        if (std::strcmp(t, "hash") != 0)
            code++;
    }
    out << "0\n";
    for (const char *p : property_names) { // PROPERTIES
        out << "1 ";
        put_string(out, p);
    }
    out << "0\n";
    out << "0\n"; // USAGES
    const char *const key_names[][2] = {{"ANSI", "1"}, {"XPG4", "6"}, {"MESSAGE", "7"}};
    for (const auto &k : key_names) { // KEY_NAMES
        out << "1 ";
        put_string(out, k[0]);
        put_string(out, k[1]);
    }
    out << "0\n";

    out << cat.entries.size() << '\n';
    unsigned number = 0;
    for (const entry_decl &e : cat.entries) {
        put_string(out, e.name);
        put_string(out, "");
        out << number++ << '\n';
        put_string(out, "");
        for (int i = 0; i < N_PROPS; i++)
            if (e.props[i]) {
                out << "1 ";
                put_string(out, property_names[i]);
            }
        out << "0\n";
        out << N_PROPS;
        for (bool p : e.props)
            out << ' ' << (p ? 1 : 0);
        out << '\n';
        out << "1 " << e.params.size() << '\n';
        for (std::size_t i = 0; i < e.params.size(); i++) {
            out << "1 ";
            put_param(out, e.params[i], static_cast<unsigned>(i));
        }
        out << "0\n";
        for (const key_decl &k : e.keys) {
            out << "1 ";
            put_string(out, k.name);
            out << k.number << '\n';
            for (const piece &p : k.format) {
                if (!p.is_param) {
                    out << "1 1 1 ";
                    put_string(out, p.text);
                    continue;
                }
                for (std::size_t i = 0; i < e.params.size(); i++)
                    if (e.params[i].name == p.text) {
                        out << "1 1 0 1 ";
                        put_param(out, e.params[i], static_cast<unsigned>(i));
                    }
            }
            out << "0\n";
        }
        out << "0\n";
    }
}

void write_header(std::ostream &out, const catalogue &cat, const std::string &prefix)
{
    out << "/* Entry numbers of the error database \"" << cat.name
        << "\"; written by qvdbgen. */\n";
    unsigned number = 0;
    for (const entry_decl &e : cat.entries) {
        std::string macro = prefix;
        for (char c : e.name)
            macro.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
        out << "#define " << macro << ' ' << number++ << '\n';
    }
}

// Writes through a temporary file so that a failed run leaves no half file.
bool write_file(const std::string &path, const std::string &content)
{
    std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary);
        out << content;
        out.close();
        if (!out) {
            std::cerr << "qvdbgen: cannot write " << tmp << ": " << std::strerror(errno) << "\n";
            std::remove(tmp.c_str());
            return false;
        }
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::cerr << "qvdbgen: cannot rename " << tmp << ": " << std::strerror(errno) << "\n";
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

int usage()
{
    std::cerr << "usage: qvdbgen [-H HEADER] [-p PREFIX] CATALOGUE DATABASE\n";
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    std::string header, prefix = "QVE_";
    std::vector<std::string> files;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if ((a == "-H" || a == "-p") && i + 1 < argc) {
            (a == "-H" ? header : prefix) = argv[++i];
        } else if (!a.empty() && a[0] == '-') {
            return usage();
        } else {
            files.push_back(a);
        }
    }
    if (files.size() != 2)
        return usage();

    source_name = files[0];
    std::ifstream in(files[0], std::ios::binary);
    if (!in) {
        std::cerr << "qvdbgen: cannot open " << files[0] << ": " << std::strerror(errno) << "\n";
        return 1;
    }
    catalogue cat;
    std::string base = files[0].substr(files[0].find_last_of('/') + 1);
    cat.name = base.substr(0, base.find('.'));
    read_catalogue(in, cat);
    if (errors != 0) {
        std::cerr << "qvdbgen: " << errors << (errors == 1 ? " error" : " errors")
                  << "; no database written\n";
        return 1;
    }
    std::ostringstream db;
    write_database(db, cat);
    if (!write_file(files[1], db.str()))
        return 1;
    if (!header.empty()) {
        std::ostringstream h;
        write_header(h, cat, prefix);
        if (!write_file(header, h.str()))
            return 1;
    }
    return 0;
}
