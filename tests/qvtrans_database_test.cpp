#include "qvtrans_test_util.h"

#include <cstring>
#include <fcntl.h>

using namespace qvtrans;
using qvt_test::load_db;

namespace {

// The head of a database: name, the three prefix strings, empty TYPES,
// PROPERTIES, USAGES and KEY_NAMES; entries follow.
const std::string head = "2 db 0 0 0 0 0 0 0 ";

// An entry with the six flags given, no signature unless sig is given, and
// the keys given (already encoded, without the list's closing 0).
std::string entry_text(const std::string &name, const std::string &flags = "0 0 0 0 0 0",
                       const std::string &sig = "0", const std::string &keys = "")
{
    return std::to_string(name.size()) + " " + name + " 0  0 0  0 6 " + flags + " " + sig + " " +
           keys + " 0 ";
}

// A key whose format is one literal text.
std::string text_key(unsigned number, const std::string &text)
{
    return "1 1 k " + std::to_string(number) + " 1 1 1 " + std::to_string(text.size()) + " " +
           text + " 0 ";
}

} // namespace

TEST(QvtransDatabase, AnEmptyDatabaseHasEmptyListsAndNoEntries)
{
    load_db(head + "0");
    EXPECT_STREQ(qvt_test::T().database.model.RIG, "db");
    EXPECT_STREQ(qvt_test::T().database.model.comp_out, "");
    EXPECT_EQ(qvt_test::T().database.model.TYPES, nullptr);
    EXPECT_EQ(qvt_test::T().database.model.PROPERTIES, nullptr);
    EXPECT_EQ(qvt_test::T().database.model.KEY_NAMES, nullptr);
    EXPECT_EQ(qvt_test::T().database.model.ENTRIES.count, 0u);
    EXPECT_FAULT(qvtrans::find_ENTRY(qvt_test::T().database.model, 0), "ENTRY index too large");
}

TEST(QvtransDatabase, StringsSkipExactlyOneCharacterAfterTheirLength)
{
    struct {
        std::string encoded, text;
    } cases[] = {
        {"0 ", ""},               // the one character is consumed even for length 0
        {"3\r\nab", "\nab"},      // CR is skipped, LF becomes the first byte
        {"5 a @\nb", "a @\nb"},   // "@", spaces and newlines are kept
        {"2xyz", "yz"},           // any character separates
    };
    for (const auto &c : cases) {
        load_db(c.encoded + " 0 0 0 0 0 0 0 0");
        EXPECT_EQ(std::string(qvt_test::T().database.model.RIG), c.text) << c.encoded;
        EXPECT_STREQ(qvt_test::T().database.model.comp_out, "") << c.encoded;
    }
}

TEST(QvtransDatabase, ListsTakeAnyNonZeroMarkerAndKeepFileOrder)
{
    load_db("0 0 0 0  7 3 upb 1  -2 4 hash 2  1 4 type 3  0  5 1 A 1 1 B 0  0  1 1 a 1 b 0  0");
    std::vector<std::string> names;
    for (list_of<type> *t = qvt_test::T().database.model.TYPES; t != nullptr; t = t->next)
        names.push_back(std::string(t->item.name) + "=" + std::to_string(t->item.number));
    EXPECT_EQ(names, (std::vector<std::string>{"upb=1", "hash=2", "type=3"}));
    ASSERT_NE(qvt_test::T().database.model.PROPERTIES, nullptr);
    EXPECT_STREQ(qvt_test::T().database.model.PROPERTIES->item, "A");
    EXPECT_STREQ(qvt_test::T().database.model.PROPERTIES->next->item, "B");
    EXPECT_EQ(qvt_test::T().database.model.USAGES, nullptr);
    ASSERT_NE(qvt_test::T().database.model.KEY_NAMES, nullptr);
    EXPECT_STREQ(qvt_test::T().database.model.KEY_NAMES->item.first, "a");
    EXPECT_STREQ(qvt_test::T().database.model.KEY_NAMES->item.second, "b");
}

TEST(QvtransDatabase, EntriesAreReadMemberByMember)
{
    std::string signature = "1 2  1 10 identifier 1 x 1  5 3 upb 1 n 0  0";
    std::string keys = "1 3 ref 1  1 1 1 5 3.5.2  0 "
                       "1 3 msg 7  1 1 1 2 a   1 1 0 1 3 upb 1 n 0   0";
    load_db(head + "2 " +
            "4 e_ok 3 alt 42 5 usage  1 4 ANSI 0  6 1 0 0 1 0 0 " + signature + " " + keys +
            " 0 " + entry_text("nosig"));
    ASSERT_EQ(qvt_test::T().database.model.ENTRIES.count, 2u);
    entry *e = qvtrans::find_ENTRY(qvt_test::T().database.model, 0);
    EXPECT_STREQ(e->name, "e_ok");
    EXPECT_STREQ(e->alt_name, "alt");
    EXPECT_EQ(e->number, 42u);
    EXPECT_STREQ(e->usage, "usage");
    EXPECT_STREQ(e->prop_names->item, "ANSI");
    EXPECT_TRUE(is_ANSI(e));
    EXPECT_FALSE(is_TOKEN(e));
    EXPECT_TRUE(is_portability(e));
    sig *s = find_signature(e);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->count, 2u);
    EXPECT_EQ(find_param_type(s->params, 0), 1u);
    EXPECT_EQ(find_param_type(s->params, 1), 2u);
    EXPECT_STREQ(find_key_text(e, 1), "3.5.2");
    list_of<field *> *f = find_format(e->keys, 7);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->item->kind, FIELD_TEXT);
    EXPECT_STREQ(f->item->text, "a ");
    ASSERT_NE(f->next, nullptr);
    EXPECT_EQ(f->next->item->kind, FIELD_PARAM);
    EXPECT_STREQ(f->next->item->par->type_name, "upb");
    EXPECT_EQ(f->next->item->par->number, 0u);
    EXPECT_EQ(find_signature(qvtrans::find_ENTRY(qvt_test::T().database.model, 1)), nullptr); // signature marker 0
    EXPECT_FAULT(qvtrans::find_ENTRY(qvt_test::T().database.model, 2), "ENTRY index too large");
}

TEST(QvtransDatabase, FieldsCountOnlyWithPresenceMarker1AndKnownKinds)
{
    // Presence 2: absent, nothing more read; kind 9: absent; a parameter
    // reference whose param marker is 0 keeps an absent param.
    std::string keys = "1 1 k 7  1 2  1 1 9  1 1 0 0  1 1 1 1 t  0";
    load_db(head + "1 " + entry_text("e", "0 0 0 0 0 0", "0", keys));
    list_of<field *> *f = find_format(qvtrans::find_ENTRY(qvt_test::T().database.model, 0)->keys, 7);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->item, nullptr);
    EXPECT_EQ(f->next->item, nullptr);
    ASSERT_NE(f->next->next->item, nullptr);
    EXPECT_EQ(f->next->next->item->kind, FIELD_PARAM);
    EXPECT_EQ(f->next->next->item->par, nullptr);
    EXPECT_STREQ(f->next->next->next->item->text, "t");
    EXPECT_EQ(f->next->next->next->next, nullptr);
}

TEST(QvtransDatabase, TheFirstOfDuplicateKeyAndParameterNumbersIsUsed)
{
    std::string signature = "1 1  1 3 upb 1 a 0  1 7 integer 1 b 0  0";
    std::string keys = text_key(7, "first") + text_key(7, "second");
    load_db(head + "1 " + entry_text("e", "0 0 0 0 0 0", signature, keys));
    entry *e = qvtrans::find_ENTRY(qvt_test::T().database.model, 0);
    EXPECT_STREQ(find_key_text(e, 7), "first");
    EXPECT_EQ(find_param_type(e->signature->params, 0), 1u);
    EXPECT_FAULT(find_param_type(e->signature->params, 1), "find_param_type");
    EXPECT_FAULT(find_format(e->keys, 9), "key 9 not found");
}

TEST(QvtransDatabase, PropertySlotsAndTheirBound)
{
    const char *flags[] = {"1 0 0 0 0 0", "0 1 0 0 0 0", "0 0 1 0 0 0",
                           "0 0 0 1 0 0", "0 0 0 0 1 0", "0 0 0 0 0 7"};
    bool (*tests[])(entry *) = {is_ANSI, is_TOKEN, is_IMPLEMENTATION,
                                is_portability, is_SYNTAX, is_XPG4};
    for (int slot = 0; slot < 6; slot++) {
        load_db(head + "1 " + entry_text("e", flags[slot]));
        for (int t = 0; t < 6; t++)
            EXPECT_EQ(tests[t](qvtrans::find_ENTRY(qvt_test::T().database.model, 0)), t == slot) << "slot " << slot << " test " << t;
    }
    // A vector of two flags: slot 2 is one past its end.
    load_db(head + "1 1 e 0  0 0  0 2 1 1  0  0");
    entry *e = qvtrans::find_ENTRY(qvt_test::T().database.model, 0);
    EXPECT_TRUE(is_TOKEN(e));
    EXPECT_FAULT(is_IMPLEMENTATION(e), "ENTRY index too large");
    EXPECT_FAULT(index_props(&e->prop_flags, 2), "ENTRY index too large");
}

TEST(QvtransDatabase, AVectorOfCountZeroIsEmpty)
{
    load_db(head + "1 1 e 0  0 0  0 0  0  0");
    EXPECT_EQ(qvtrans::find_ENTRY(qvt_test::T().database.model, 0)->prop_flags.count, 0u);
    EXPECT_FAULT(is_ANSI(qvtrans::find_ENTRY(qvt_test::T().database.model, 0)), "ENTRY index too large");
}

TEST(QvtransDatabase, TypeNamesMapToTheirCodesExactly)
{
    const char *names[] = {"upb", "hash", "type", "c_ptr", "typequal", "exp", "MESSAGE",
                           "STRING", "nat", "token", "f_pars", "ti_app", "range", "op",
                           "unsigned_int", "stat_nm", "integer", "storage", "sue_type", "pp_d",
                           "file_p", "character", "s_type", "IMESSAGE", "tk_pars", "sort",
                           "file_p_set"};
    for (unsigned code = 1; code <= 27; code++)
        EXPECT_EQ(type_to_unsigned(names[code - 1]), code) << names[code - 1];
    EXPECT_EQ(type_to_unsigned("identifier"), 2u);
    EXPECT_FAULT(type_to_unsigned("Identifier"), "type not recognised");
    EXPECT_FAULT(type_to_unsigned("message"), "type not recognised");
    EXPECT_FAULT(type_to_unsigned("upb "), "type not recognised");
}

TEST(QvtransDatabase, AKeyWhoseFormatDoesNotBeginWithTextStops)
{
    std::string keys = "1 1 k 1  1 1 0 0  0 " + text_key(7, "m");
    load_db(head + "1 " + entry_text("e", "1 0 0 0 0 0", "0", keys));
    EXPECT_FAULT(find_key_text(qvtrans::find_ENTRY(qvt_test::T().database.model, 0), 1),
                 "error in database: key 1 of entry e does not begin with text");
}

TEST(QvtransDatabase, MalformedFilesStopWithAMessageNamingWhatWasExpected)
{
    struct {
        std::string encoded, message;
    } cases[] = {
        {"", "Database file ends where a number was expected"},
        {"2 db 0 0 0 0 0 0", "Database file ends where a number was expected"},
        {"x", "Database file: a number was expected at byte 0"},
        {"2 db 0 0 0 zz", "Database file: a number was expected at byte 11"},
        {"-3 abc", "Database file: negative string length at byte 0"},
        {"5 ab", "Database file is truncated: 5 items or bytes announced at byte 0"},
        {"2 x", "Database file ends inside a string"},
        {"0", "Database file ends inside a string"}, // not even the skipped character
        {head + "-1", "Database file: negative vector count at byte 19"},
        {head + "1000", "Database file is truncated: 1000 items or bytes announced at byte 19"},
        {head + "1 1 e 0  0 0  0 2 1", "Database file ends where an unsigned number was expected"},
        {head + "1 1 e 0  -5", "Database file: an unsigned number was expected at byte 28"},
        {"99999999999 x", "Database file: number out of range at byte 0"},
        {"4294967296 x", "Database file: number out of range at byte 0"},
    };
    for (const auto &c : cases)
        EXPECT_FAULT(load_db(c.encoded), c.message) << c.encoded;
}

TEST(QvtransDatabase, PositionsInMessagesAreTheStreamsOwn)
{
    // Read from where the stream stands, not from its start; and from a pipe,
    // which cannot tell where it stands, just as well.
    qvt_test::temp_dir dir;
    std::string path = dir / "db";
    qvt_test::write_all(path, "skip" + head + "1 1 e 0  -5");
    EXPECT_FAULT(
        {
            FILE *f = std::fopen(path.c_str(), "r");
            std::fseek(f, 4, SEEK_SET);
            qvtrans::read_database(qvt_test::T().database, f);
        },
        "Database file: an unsigned number was expected at byte 32");
    qvt_test::write_all(path, head + "1 " + entry_text("piped"));
    qvt_test::forget_db();
    FILE *pipe = popen(("cat '" + path + "'").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    qvtrans::read_database(qvt_test::T().database, pipe); // closes it
    ASSERT_EQ(qvt_test::T().database.model.ENTRIES.count, 1u);
    EXPECT_STREQ(qvt_test::T().database.model.ENTRIES.items[0].name, "piped");
}

TEST(QvtransDatabase, TheArenaServesCellsAsDescribed)
{
    // Blocks are never freed; keep this test's reachable to the end.
    static std::vector<void *> &kept = *new std::vector<void *>;
    kept.push_back(qvt_test::T().database.arena_free);
    qvt_test::T().database.arena_left = 0; // start with no block, as at program start
    qvt_test::T().database.arena_free = nullptr;
    err_class_cell *a = qvtrans::gen_err_class(qvt_test::T().database, 0); // served as 1 cell
    EXPECT_EQ(qvt_test::T().database.arena_left, ERR_CLASS_BLOCK - 1);
    err_class_cell *b = qvtrans::gen_err_class(qvt_test::T().database, 10);
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(qvt_test::T().database.arena_left, ERR_CLASS_BLOCK - 11);
    // More than a block gets its own allocation; the block is untouched.
    err_class_cell *big = qvtrans::gen_err_class(qvt_test::T().database, ERR_CLASS_BLOCK + 1);
    ASSERT_NE(big, nullptr);
    kept.push_back(big);
    big[ERR_CLASS_BLOCK].number = 7;
    EXPECT_EQ(qvt_test::T().database.arena_left, ERR_CLASS_BLOCK - 11);
    EXPECT_EQ(qvtrans::gen_err_class(qvt_test::T().database, 1), b + 10);
    // Too few cells left: the rest is abandoned for a fresh block.
    kept.push_back(a);
    err_class_cell *last = qvtrans::gen_err_class(qvt_test::T().database, qvt_test::T().database.arena_left - 2);
    EXPECT_EQ(qvt_test::T().database.arena_left, 2u);
    err_class_cell *next = qvtrans::gen_err_class(qvt_test::T().database, 3);
    EXPECT_NE(next, last + (ERR_CLASS_BLOCK - 14));
    EXPECT_EQ(qvt_test::T().database.arena_left, ERR_CLASS_BLOCK - 3);
}

TEST(QvtransDatabase, AppendingToAnEmptyListGivesTheNode)
{
    list_of<int> n1{1, nullptr}, n2{2, nullptr}, n3{3, nullptr};
    list_of<int> *tail = nullptr;
    list_of<int> *list = append_err_class_list<int>(nullptr, &n1, &tail);
    EXPECT_EQ(list, &n1);
    list = append_err_class_list(list, &n2, &tail);
    list = append_err_class_list(list, &n3, &tail);
    EXPECT_EQ(list, &n1);
    EXPECT_EQ(n1.next, &n2);
    EXPECT_EQ(n2.next, &n3);
    EXPECT_EQ(n3.next, nullptr);
}

TEST(QvtransDatabase, ReadDatabaseClosesItsStream)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    FILE *w = fdopen(fds[1], "w");
    std::fputs("0 0 0 0 0 0 0 0 0", w);
    std::fclose(w);
    FILE *r = fdopen(fds[0], "r");
    qvt_test::forget_db();
    qvtrans::read_database(qvt_test::T().database, r); // a pipe: no size to check counts against, still read
    EXPECT_EQ(qvt_test::T().database.model.ENTRIES.count, 0u);
    EXPECT_EQ(fcntl(fds[0], F_GETFD), -1); // closed
}

TEST(QvtransDatabase, AReadErrorIsNotTakenForTheEnd)
{
    // Between numbers, inside a number, inside a string.
    for (const std::string &before : {std::string(), head, std::string("2"), std::string("4 ab")})
        EXPECT_FAULT(
            {
                qvt_test::forget_db();
                qvtrans::read_database(qvt_test::T().database, qvt_test::failing_stream(before, EIO), "errors.db");
            },
            "Cannot read database file errors.db: Input/output error")
            << before;
}
