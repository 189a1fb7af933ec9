/*
 * Exercises the database text file in both directions: parse_database reads lines into a
 * UserDatabase, appending records and returning the lines it skipped, with a number and a reason
 * for each, while format_database, append_record_line and write_database turn records back into
 * lines. Each line is a status letter, a bracketed time stamp of two hexadecimal halves, then
 * tokens read by their first character: '#' for the account right after the time, '*' for the main
 * nick, '/' for a disowned nick, and '&' for the ban mark, with the rest of the line as the
 * reason. The tests check worked examples field by field and round trips. They also cover token
 * edge cases, damaged and oddly marked lines, very long lines, line breaks inside ban text, and
 * streamed writes.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "db/database_file.h"
#include "support/test_helpers.h"

namespace channelbot {
namespace {

using testing::names;

// Reduces skipped lines to their numbers so cases can list them as plain vectors; the cases show
// that numbering starts at 1.
std::vector<std::size_t> line_numbers(const std::vector<SkippedLine>& skipped) {
    std::vector<std::size_t> out;
    for (const SkippedLine& s : skipped) out.push_back(s.line_number);
    return out;
}

// Parses one line that must give exactly one record.
UserRecord parse_one(std::string_view line) {
    UserDatabase db;
    std::vector<SkippedLine> skipped = parse_database(line, db);
    EXPECT_TRUE(skipped.empty()) << line;
    EXPECT_EQ(db.size(), 1u) << line;
    // Falls back to a default record when nothing was parsed, so a failing case reports through
    // the expectations above instead of reading front() of an empty list.
    return db.empty() ? UserRecord{} : db.records().front();
}

std::string line_of(const UserRecord& record) {
    std::string out;
    append_record_line(out, record);
    return out;
}

// Three lines of different shapes: an Operator with account, main nick, nick and disowned nick; a
// Banned record with a ban mark and reason; and a Guest with one unmarked nick.
constexpr std::string_view kWorkedExamples =
    "O [01BEBB4A EA8C7480] #1234567 *Zed zed_afk /Zed2\n"
    "B [01BEB726 98042000] *spammer spammer2 &Zed flooding the channel\n"
    "G [01BEBBC6 89A28200] newbie\n";

TEST(DbDatabaseFileTest, WorkedExamplesLoadFieldByField) {
    UserDatabase db;
    EXPECT_TRUE(parse_database(kWorkedExamples, db).empty());
    ASSERT_EQ(db.size(), 3u);
    // Records come out in the order their lines appear in the text.
    auto it = db.records().begin();

    const UserRecord& zed = *it++;
    EXPECT_EQ(zed.status, Operator);
    // The two bracketed halves join high half first, so "01BEBB4A EA8C7480" is 0x01BEBB4AEA8C7480.
    EXPECT_EQ(zed.last_seen, 125743770050000000ULL);
    EXPECT_EQ(zed.account, 1234567);
    EXPECT_EQ(zed.main_nick(), "Zed");
    EXPECT_EQ(names(zed.nicks()), (std::vector<std::string>{"Zed", "zed_afk"}));
    EXPECT_EQ(names(zed.disowned()), (std::vector<std::string>{"Zed2"}));
    // With no '&' token on the line, banned_by stays empty.
    EXPECT_FALSE(zed.banned_by());

    const UserRecord& spammer = *it++;
    EXPECT_EQ(spammer.status, Banned);
    // A line without a '#' token leaves the account at 0.
    EXPECT_EQ(spammer.account, 0);
    EXPECT_EQ(spammer.main_nick(), "spammer");
    EXPECT_EQ(names(spammer.nicks()), (std::vector<std::string>{"spammer", "spammer2"}));
    EXPECT_EQ(spammer.banned_by(), "Zed");
    EXPECT_EQ(spammer.ban_reason(), "flooding the channel");

    const UserRecord& newbie = *it++;
    EXPECT_EQ(newbie.status, Guest);
    EXPECT_EQ(newbie.last_seen, 125744301000000000ULL);
    EXPECT_EQ(newbie.main_nick(), "newbie") << "the first nick when no '*' is given";
    EXPECT_EQ(names(newbie.nicks()), (std::vector<std::string>{"newbie"}));
}

TEST(DbDatabaseFileTest, WorkedExamplesRoundTripInOrder) {
    UserDatabase db;
    ASSERT_TRUE(parse_database(kWorkedExamples, db).empty());
    // Format keeps the input order; the only difference from the input is the '*' now written on
    // newbie's lone nick.
    EXPECT_EQ(format_database(db),
              "O [01BEBB4A EA8C7480] #1234567 *Zed zed_afk /Zed2\n"
              "B [01BEB726 98042000] *spammer spammer2 &Zed flooding the channel\n"
              "G [01BEBBC6 89A28200] *newbie\n");
    // The only change, the "*" on a lone nick, is stable from then on.
    std::string once = format_database(db);
    UserDatabase again;
    ASSERT_TRUE(parse_database(once, again).empty());
    // A second load and save changes nothing more, so the text is a fixed point.
    EXPECT_EQ(format_database(again), once);
}

TEST(DbDatabaseFileTest, FormatWritesEveryElement) {
    struct Case {
        const char* label;
        UserRecord record;
        const char* line;
    };
    // Builds a record through its setters; the main nick is set before the nicks, an order the
    // compact fields test shows to be free.
    auto record = [](int status, Ticks t, std::int32_t account, std::string main,
                     std::vector<std::string> nicks, std::vector<std::string> disowned,
                     std::optional<std::string> by, std::optional<std::string> reason) {
        UserRecord r;
        r.status = status;
        r.last_seen = t;
        r.account = account;
        r.set_main_nick(std::move(main));
        for (auto& n : nicks) r.add_nick(std::move(n));
        for (auto& n : disowned) r.add_disowned(std::move(n));
        r.set_banned_by(std::move(by));
        r.set_ban_reason(std::move(reason));
        return r;
    };
    // Each case is one record and the exact line append_record_line must give, including its
    // trailing newline.
    Case cases[] = {
        {"all elements",
         record(Operator, 0x01BEBB4AEA8C7480ULL, 1234567, "Zed", {"Zed", "zed_afk"}, {"Zed2"},
                std::nullopt, std::nullopt),
         "O [01BEBB4A EA8C7480] #1234567 *Zed zed_afk /Zed2\n"},
        {"both case variants of the main nick get the mark",
         record(Regular, 1, 0, "ZED", {"Zed", "zed"}, {}, std::nullopt, std::nullopt),
         "R [00000000 00000001] *Zed *zed\n"},
        {"negative account", record(Guest, 0, -42, "a", {"a"}, {}, std::nullopt, std::nullopt),
         "G [00000000 00000000] #-42 *a\n"},
        {"most negative account",
         record(Guest, 0, INT32_MIN, "a", {"a"}, {}, std::nullopt, std::nullopt),
         "G [00000000 00000000] #-2147483648 *a\n"},
        {"ban data is written whatever the status",
         record(Regular, 0, 0, "a", {"a"}, {}, "Zed", "was rude"),
         "R [00000000 00000000] *a &Zed was rude\n"},
        {"ban mark without reason", record(Banned, 0, 0, "a", {"a"}, {}, "Zed", std::nullopt),
         "B [00000000 00000000] *a &Zed\n"},
        {"reason without a ban mark is not written",
         record(Banned, 0, 0, "a", {"a"}, {}, std::nullopt, "why"), "B [00000000 00000000] *a\n"},
        {"no nicks",
         record(Guest, 0xFFFFFFFFFFFFFFFFULL, 0, "", {}, {}, std::nullopt, std::nullopt),
         "G [FFFFFFFF FFFFFFFF]\n"},
        {"line breaks in texts are dropped",
         record(Banned, 0, 0, "a", {"a"}, {}, "Zed", "x\rM [00000000 00000000] *evil\nmore"),
         "B [00000000 00000000] *a &Zed xM [00000000 00000000] *evilmore\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(line_of(c.record), c.line) << c.label;
    }
}

TEST(DbDatabaseFileTest, MainNickMarkedTwiceLoadsTheLaterOne) {
    // Both starred tokens stay nicks with their stars stripped; the later star decides the main
    // nick.
    UserRecord r = parse_one("R [00000000 00000001] *Zed *zed");
    EXPECT_EQ(r.main_nick(), "zed");
    EXPECT_EQ(names(r.nicks()), (std::vector<std::string>{"Zed", "zed"}));
}

// Only the first character counts and it is case sensitive: "Master" reads as Master, while "m",
// "r", "X" and "?" read as Banned.
TEST(DbDatabaseFileTest, StatusComesFromTheFirstLetterCaseSensitively) {
    struct Case {
        const char* word;
        int status;
    } cases[] = {
        {"M", Master},    {"O", Operator}, {"R", Regular}, {"G", Guest},
        {"B", Banned},    {"m", Banned},   {"X", Banned},  {"Master", Master},
        {"Ok", Operator}, {"r", Banned},   {"?", Banned},
    };
    for (const Case& c : cases) {
        // Time halves need not have eight digits; "[0 0]" is a valid stamp.
        UserRecord r = parse_one(std::string(c.word) + " [0 0] fred");
        EXPECT_EQ(r.status, c.status) << c.word;
    }
}

TEST(DbDatabaseFileTest, TokensAreReadByTheirMarker) {
    struct Case {
        const char* label;
        const char* line;
        std::int32_t account;
        const char* main_nick;
        std::vector<std::string> nicks;
        std::vector<std::string> disowned;
        std::optional<std::string> banned_by;
        std::optional<std::string> ban_reason;
    } cases[] = {
        // Only the token right after the time is the account; a later "#"
        // token is a nick, so a name can never forge an account.
        {"later # token is a nick", "R [0 0] #0 #77 fred", 0, "#77", {"#77", "fred"}, {}, {}, {}},
        {"second # token is a nick",
         "R [0 0] #77 #99 fred",
         77,
         "#99",
         {"#99", "fred"},
         {},
         {},
         {}},
        {"# nick after a nick", "G [0 0] fred #777", 0, "fred", {"fred", "#777"}, {}, {}, {}},
        {"# main nick", "G [0 0] *#777", 0, "#777", {"#777"}, {}, {}, {}},
        {"marked main nick reads whole", "M [0 0] #5 **Boss", 5, "*Boss", {"*Boss"}, {}, {}, {}},
        {"sign and leading digits", "R [0 0] #-5 a", -5, "a", {"a"}, {}, {}, {}},
        {"digits then letters", "R [0 0] #12abc a", 12, "a", {"a"}, {}, {}, {}},
        {"not a number", "R [0 0] #abc #7 a", 0, "#7", {"#7", "a"}, {}, {}, {}},
        {"beyond 32 bits", "R [0 0] #99999999999 a", 0, "a", {"a"}, {}, {}, {}},
        {"largest account", "R [0 0] #2147483647 a", 2147483647, "a", {"a"}, {}, {}, {}},
        {"smallest account", "R [0 0] #-2147483648 a", INT32_MIN, "a", {"a"}, {}, {}, {}},
        {"ban mark on a Regular is dropped with its words",
         "R [0 0] fred &Zed flooding x",
         0,
         "fred",
         {"fred"},
         {},
         {},
         {}},
        {"ban mark ending the line",
         "B [0 0] *spammer &Zed",
         0,
         "spammer",
         {"spammer"},
         {},
         "Zed",
         {}},
        {"ban mark and a trailing blank",
         "B [0 0] *spammer &Zed ",
         0,
         "spammer",
         {"spammer"},
         {},
         "Zed",
         {}},
        {"reason keeps its blanks",
         "B [0 0] a &Zed  two  blanks ",
         0,
         "a",
         {"a"},
         {},
         "Zed",
         " two  blanks "},
        {"reason is cut at a TAB", "B [0 0] a &Zed bad\tmore", 0, "a", {"a"}, {}, "Zed", "bad"},
        {"mark ended by a TAB", "B [0 0] a &Zed\tbad", 0, "a", {"a"}, {}, "Zed", "bad"},
        {"words after the mark are no nicks",
         "B [0 0] a &Zed b *c /d",
         0,
         "a",
         {"a"},
         {},
         "Zed",
         "b *c /d"},
        {"time and no nicks", "G [01BEBBC6 89A28200]", 0, "", {}, {}, {}, {}},
        {"nicks after disowned", "G [0 0] /x a *B c", 0, "B", {"a", "B", "c"}, {"x"}, {}, {}},
        {"tabs separate tokens", "G [0 0]\ta\t*b", 0, "b", {"a", "b"}, {}, {}, {}},
        {"empty marks name nothing", "G [0 0] * / a", 0, "a", {"a"}, {}, {}, {}},
        {"leading blanks and blanks in the brackets", "  O  [ 1  2]x", 0, "x", {"x"}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The cases fix the rules: the account token only counts directly after the time, and it
        // is consumed even when it is no valid number. A leading signed number is kept ("#12abc"
        // gives 12), and a value outside 32 bits gives 0. One '*' or '/' is stripped, and a bare
        // mark names nothing. After '&' the rest of the line, cut at a TAB, is the reason with its
        // blanks kept.
        UserRecord r = parse_one(c.line);
        EXPECT_EQ(r.account, c.account);
        EXPECT_EQ(r.main_nick(), c.main_nick);
        EXPECT_EQ(names(r.nicks()), c.nicks);
        EXPECT_EQ(names(r.disowned()), c.disowned);
        // Cases write {} for an absent ban, so these compare against nullopt, not against an empty
        // string.
        EXPECT_EQ(r.banned_by(), c.banned_by);
        EXPECT_EQ(r.ban_reason(), c.ban_reason);
    }
}

// The empty main nick of a record without nicks is not found by find_user, and saving writes the
// line back without any '*'.
TEST(DbDatabaseFileTest, RecordWithoutNicksIsNeverFound) {
    UserDatabase db;
    ASSERT_TRUE(parse_database("G [01BEBBC6 89A28200]\n", db).empty());
    ASSERT_EQ(db.size(), 1u);
    EXPECT_EQ(db.find_user(""), nullptr);
    EXPECT_EQ(format_database(db), "G [01BEBBC6 89A28200]\n");
}

TEST(DbDatabaseFileTest, NicksBeginningWithAMarkerReadBackAsThatMarker) {
    UserRecord r;
    r.status = Banned;
    r.set_main_nick("Zed");
    for (const char* n : {"Zed", "#5", "/gone", "*star", "&by", "after"}) {
        r.add_nick(n);
    }
    // Nicks are written as they stand, with no escaping of marker characters, so their leading
    // characters take on their marker meanings when read back.
    std::string line = line_of(r);
    EXPECT_EQ(line, "B [00000000 00000000] *Zed #5 /gone *star &by after\n");
    // On the way back "/gone" becomes a disowned nick, "*star" takes over as main nick, and "&by"
    // begins the ban mark with "after" as its reason.
    UserRecord back = parse_one(line);
    // "#5" does not stand in the account's place: it stays a nick.
    EXPECT_EQ(back.account, 0);
    EXPECT_EQ(names(back.disowned()), (std::vector<std::string>{"gone"}));
    EXPECT_EQ(names(back.nicks()), (std::vector<std::string>{"Zed", "#5", "star"}));
    EXPECT_EQ(back.main_nick(), "star");
    EXPECT_EQ(back.banned_by(), "by");
    EXPECT_EQ(back.ban_reason(), "after");
}

TEST(DbDatabaseFileTest, DamagedLinesAreSkippedAndReported) {
    struct Case {
        const char* label;
        const char* text;
        std::vector<std::size_t> skipped;
        std::vector<std::string> main_nicks;
    } cases[] = {
        {"no brackets", "O 01BEBB4A EA8C7480 *a\nG [0 1] b\n", {1}, {"b"}},
        {"one number", "O [01BEBB4A] *a\n", {1}, {}},
        {"no closing bracket", "O [1 2 *a\n", {1}, {}},
        {"not hexadecimal", "O [XYZ 1] *a\n", {1}, {}},
        {"second number missing", "O [1 ] *a\n", {1}, {}},
        {"blank before the closing bracket", "O [1 2 ] *a\n", {1}, {}},
        {"beyond 32 bits", "O [100000000 0] *a\n", {1}, {}},
        {"no status word", "[1 2] *a\n", {1}, {}},
        {"bracket glued to the status", "O[1 2] *a\n", {1}, {}},
        {"plain text", "hello world\n", {1}, {}},
        {"damaged line between good ones", "G [0 1] a\nbroken\nG [0 2] c\n", {2}, {"a", "c"}},
        {"blank lines are passed over silently", "\n  \nG [0 1] a\n\t\n\nbad\n", {6}, {"a"}},
        {"CR LF counts as one line end", "G [0 1] a\r\nbad\r\nG [0 2] b\r\n", {2}, {"a", "b"}},
        {"lone CR stays inside the line", "G [0 1] a\rbad\rG [0 2] b", {}, {"a"}},
        {"last line without a line end", "G [0 1] a\nG [0 2] b", {}, {"a", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        UserDatabase db;
        // Each case compares the skipped line numbers first, then the main nicks of the records
        // that did load.
        EXPECT_EQ(line_numbers(parse_database(c.text, db)), c.skipped);
        std::vector<std::string> mains;
        for (const UserRecord& r : db.records()) mains.emplace_back(r.main_nick());
        EXPECT_EQ(mains, c.main_nicks);
    }
}

// A damaged line says why, in the words --check and the load print.
TEST(DbDatabaseFileTest, EachDamagedLineSaysWhy) {
    // Each reason names the first rule the time stamp breaks: no bracket at all, not two
    // hexadecimal numbers, a half over 32 bits (nine hex digits), or no ']' straight after the
    // second number.
    struct Case {
        const char* line;
        std::string_view reason;
    } cases[] = {
        {"O 01BEBB4A EA8C7480 *a", "no time stamp in brackets"},
        {"hello world", "no time stamp in brackets"},
        {"O", "no time stamp in brackets"},
        {"O [01BEBB4A] *a", "time stamp is not two hexadecimal numbers"},
        {"O [XYZ 1] *a", "time stamp is not two hexadecimal numbers"},
        {"O [1 ] *a", "time stamp is not two hexadecimal numbers"},
        {"O [100000000 0] *a", "time stamp number too large"},
        {"O [0 100000000] *a", "time stamp number too large"},
        {"O [1 2 *a", "time stamp not closed after two numbers"},
        {"O [1 2 ] *a", "time stamp not closed after two numbers"},
        {"O [1 2 3] *a", "time stamp not closed after two numbers"},
        {"[1 2] *a", "no status letter before the time stamp"},
        {"O[1 2] *a", "no blank after the status letter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        UserDatabase db;
        const std::vector<SkippedLine> skipped =
            parse_database(std::string("G [0 1] a\n") + c.line + "\n", db);
        ASSERT_EQ(skipped.size(), 1u);
        EXPECT_EQ(skipped[0].line_number, 2u);
        EXPECT_EQ(skipped[0].reason, c.reason);
    }
}

// Any letter but "BGROM" still reads as Banned, as it always has; each such
// line is listed, and said with the letter shown safely.
TEST(DbDatabaseFileTest, AnUnknownStatusLetterReadsAsBannedAndIsListed) {
    // Each case puts the line after a good one, so a reported line is always number 2.
    struct Case {
        std::string line;
        int status;
        std::string said;  // "" when nothing is said
    } cases[] = {
        {"B [0 1] *a", Banned, ""},
        {"G [0 1] *a", Guest, ""},
        {"R [0 1] *a", Regular, ""},
        {"O [0 1] *a", Operator, ""},
        {"M [0 1] *a", Master, ""},
        {"Mx [0 1] *a", Master, ""},
        {"o [0 1] *a", Banned, "database.txt:2: status letter 'o' is read as Banned"},
        {"  x [0 1] *a", Banned, "database.txt:2: status letter 'x' is read as Banned"},
        {"? [0 1] *a", Banned, "database.txt:2: status letter '?' is read as Banned"},
        {"\x1B [0 1] *a", Banned, "database.txt:2: status letter '\\x1B' is read as Banned"},
        {"\x7F [0 1] *a", Banned, "database.txt:2: status letter '\\x7F' is read as Banned"},
        {"\xC3\xA9 [0 1] *a", Banned, "database.txt:2: status letter '\\xC3' is read as Banned"},
        {std::string("\0 [0 1] *a", 10), Banned,
         "database.txt:2: status letter '\\x00' is read as Banned"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        UserDatabase db;
        std::vector<OddStatusLine> odd;
        // The third argument collects lines whose letter is not a known status; such lines still
        // load, so nothing is skipped.
        EXPECT_TRUE(parse_database("G [0 1] z\n" + c.line + "\n", db, &odd).empty());
        ASSERT_EQ(db.size(), 2u);
        EXPECT_EQ(db.records().back().status, c.status);
        if (c.said.empty()) {
            EXPECT_TRUE(odd.empty());
        } else {
            ASSERT_EQ(odd.size(), 1u);
            // Leading blanks are passed over before the letter. A printable letter is shown as it
            // is, any other byte as \x with two uppercase hex digits, and of a two-byte UTF-8
            // letter only the first byte is shown. "Mx" reads as Master without a report, since
            // only the first character counts.
            EXPECT_EQ(describe_odd_status(kDatabaseFile, odd[0]), c.said);
        }
    }
}

// Parsing appends to what the database already holds, so the added record stays first and the
// loaded one comes last.
TEST(DbDatabaseFileTest, ParseAppendsAfterExistingRecords) {
    UserDatabase db;
    db.add_new("first", Guest, 0);
    ASSERT_TRUE(parse_database("G [0 1] second\n", db).empty());
    EXPECT_EQ(db.records().back().main_nick(), "second");
    EXPECT_EQ(db.size(), 2u);
}

TEST(DbDatabaseFileTest, AVeryLongLineIsOneRecord) {
    // 5000 nicks make a line of more than 30000 bytes, which the reader still has to take as one
    // record.
    constexpr int kNicks = 5000;  // far beyond any line buffer
    UserRecord r;
    r.status = Banned;
    r.set_main_nick("nick0");
    for (int i = 0; i < kNicks; ++i) r.add_nick("nick" + std::to_string(i));
    r.set_banned_by("Zed");
    r.set_ban_reason("long");
    UserDatabase db;
    db.add_new("after", Guest, 0);
    // add_front puts the long record ahead of "after", so the short line following it shows the
    // reader picks up cleanly after the long one.
    db.add_front(r);
    std::string text = format_database(db);
    ASSERT_GT(text.size(), 30000u);

    UserDatabase back;
    EXPECT_TRUE(parse_database(text, back).empty());
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back.records().front().nicks().size(), static_cast<std::size_t>(kNicks));
    EXPECT_EQ(back.records().front().nicks()[kNicks - 1], "nick4999");
    EXPECT_EQ(back.records().back().main_nick(), "after");
    EXPECT_TRUE(format_database(back) == text) << "the long line does not round-trip";
}

// db.ban stores a reason containing a CR. Since the writer drops CR and LF from texts, the text
// after it stays part of the reason: one record loads and the name inside the reason is not found.
TEST(DbDatabaseFileTest, ALineBreakSmuggledIntoABanReasonForgesNoRecord) {
    UserDatabase db;
    const UserRecord& r = db.add_new("victim", Banned, 0);
    db.ban(r, "op", "bye\rM [00000000 00000000] *attacker");
    UserDatabase back;
    EXPECT_TRUE(parse_database(format_database(db), back).empty());
    EXPECT_EQ(back.size(), 1u);
    EXPECT_EQ(back.find_user("attacker"), nullptr);
}

// An empty database writes nothing, and empty text loads no records and skips no lines.
TEST(DbDatabaseFileTest, EmptyDatabaseIsAnEmptyFile) {
    UserDatabase db;
    EXPECT_EQ(format_database(db), "");
    EXPECT_TRUE(parse_database("", db).empty());
    EXPECT_TRUE(db.empty());
}

}  // namespace
}  // namespace channelbot

namespace channelbot {
namespace {

// write_database hands the text to the callback in pieces, each piece nonempty, and the pieces
// joined must equal format_database. A text over kDatabaseWriteChunkBytes comes in more than one
// piece, and a single record longer than a piece still arrives whole.
TEST(DbDatabaseFileTest, PiecesOfASaveAddUpToTheWholeText) {
    struct Case {
        const char* label;
        int records;
        int nicks_of_first;
    } cases[] = {
        {"empty", 0, 1},
        {"small", 3, 1},
        {"several pieces", 20000, 2},
        {"a record longer than a piece", 5, 40000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        UserDatabase db;
        for (int i = 0; i < c.records; ++i) {
            UserRecord r;
            r.status = Regular;
            // The whole list at once: adding nicks one at a time rewrites the
            // packed list each time.
            std::vector<std::string> names{"user" + std::to_string(i)};
            if (i == 0) {
                for (int n = 1; n < c.nicks_of_first; ++n)
                    names.push_back("nick" + std::to_string(n));
            }
            // The views point into names, which lives until the end of this loop body, past the
            // set_nicks call that reads them.
            r.set_nicks(std::vector<std::string_view>(names.begin(), names.end()), names.front());
            db.add_front(std::move(r));
        }
        std::string whole;
        std::size_t pieces = 0;
        EXPECT_TRUE(write_database(db, [&](std::string_view piece) {
            EXPECT_FALSE(piece.empty());
            whole.append(piece);
            ++pieces;
            return true;
        }));
        EXPECT_TRUE(whole == format_database(db));
        // Only a text larger than one chunk is required to arrive in several pieces; a smaller one
        // may come in a single piece.
        if (whole.size() > kDatabaseWriteChunkBytes) {
            EXPECT_GT(pieces, 1u);
        }
    }
}

// A callback that returns false stops the write after that piece, and write_database then reports
// failure.
TEST(DbDatabaseFileTest, ARefusedPieceEndsTheWrite) {
    UserDatabase db;
    for (int i = 0; i < 20000; ++i) db.add_new("user" + std::to_string(i), Guest, 0);
    int calls = 0;
    EXPECT_FALSE(write_database(db, [&](std::string_view) {
        ++calls;
        return false;
    }));
    // 20000 records give text for more than one piece, so a single call proves the remaining
    // pieces were never offered.
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace channelbot
