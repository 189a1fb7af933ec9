/*
 * Unit tests for the name helpers and the user store: ASCII-only case folding in names_equal and
 * names_equal_n, in-place upcasing, tick differences in whole seconds, status names and letters,
 * and the list edits of UserDatabase. Records are built by make_record and read back as plain
 * string vectors through nick_names and main_nicks, so each check compares values that gtest can
 * print. The fixture gives every TEST_F a fresh empty store, and many checks depend on list order,
 * because lookups take the record nearest the head and touch_user lifts a record to the head.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/user_database.h"

namespace channelbot {
namespace {

// One second in ticks; the cases below build offsets such as 90 seconds or one and a half seconds
// from it.
constexpr Ticks kSecond = kTicksPerSecond;

// Copies each entry of a PackedNames list into an owned string, so EXPECT_EQ can compare the list
// with a literal vector and print both on failure.
std::vector<std::string> nick_names(PackedNames nicks) {
    std::vector<std::string> out;
    for (std::string_view n : nicks) out.emplace_back(n);
    return out;
}

// Main nicks in list order, head first; the store tests use this to see where add, remove and
// touch put records.
std::vector<std::string> main_nicks(const UserDatabase& db) {
    std::vector<std::string> out;
    for (const UserRecord& r : db.records()) out.emplace_back(r.main_nick());
    return out;
}

// The first nick becomes the main nick before every nick, that one included, is added, so nicks()
// keeps the given order. An empty list leaves a record with neither main nick nor nicks.
UserRecord make_record(int status, std::vector<std::string> nicks, std::int32_t account = 0) {
    UserRecord r;
    r.status = status;
    r.account = account;
    if (!nicks.empty()) r.set_main_nick(nicks.front());
    for (std::string& n : nicks) r.add_nick(std::move(n));
    return r;
}

// Prefixes are checked both ways ("Alpha" against "Alph" and the reverse), so a match that stops
// at the shorter name fails.
TEST(DbNamesTest, NamesEqualFoldsOnlyAsciiLetters) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"Alpha", "aLPHA", true},
        {"Alpha", "Alph", false},
        {"Alph", "Alpha", false},
        {"", "", true},
        {"", "a", false},
        {"[xy]", "[XY]", true},
        // Neighbours of the letters in ASCII must not fold onto them.
        {"@", "`", false},
        {"[", "{", false},
        {"^", "~", false},
        {"_", "\x7f", false},
        // Latin-1 and UTF-8 accented capitals stay distinct.
        {"\xC9t\xE9", "\xE9t\xE9", false},
        {"\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9", false},
    };
    // The streamed pair names the failing row, since one loop runs the whole table.
    for (const Case& c : cases) {
        EXPECT_EQ(names_equal(c.a, c.b), c.equal) << '"' << c.a << "\" vs \"" << c.b << '"';
    }
}

// names_equal compares eight characters at a time; every pair of bytes must
// fold exactly as one at a time, at every position of a word.
TEST(DbNamesTest, NamesEqualAgreesWithSingleLetterFoldingForEveryByte) {
    // Reference folding: only 'A' to 'Z' move, by adding 32; every other byte, including those 32
    // apart from a letter, maps to itself.
    auto fold = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; };
    // Lengths 1, 8, 11 and 16 give a lone byte, one full eight-byte word, a word plus a three-byte
    // tail, and two full words.
    for (std::size_t length : {1u, 8u, 11u, 16u}) {
        for (int a = 0; a < 256; ++a) {
            for (int b = 0; b < 256; ++b) {
                std::string x(length, 'k');
                std::string y(length, 'K');
                // The differing byte moves with the pair. For a = 65, b = 97 at length 11: 65 * 7
                // + 97 = 552, and 552 % 11 = 2, so index 2 holds them. The other bytes are 'k' and
                // 'K', which fold equal, so the outcome hinges on that one pair.
                std::size_t at =
                    (static_cast<std::size_t>(a) * 7 + static_cast<std::size_t>(b)) % length;
                x[at] = static_cast<char>(a);
                y[at] = static_cast<char>(b);
                bool expected =
                    fold(static_cast<unsigned char>(a)) == fold(static_cast<unsigned char>(b));
                // Only the first mismatch is reported; 65536 pairs per length could otherwise
                // flood the log.
                if (names_equal(x, y) != expected) {
                    ADD_FAILURE() << "bytes " << a << " and " << b << " at " << at << " of "
                                  << length;
                    return;
                }
            }
        }
    }
}

// The table pins down the rules: a count of zero or below compares nothing and gives true, and a
// name that ends before n characters must end at the same place as the other ("ab" against "abc"
// at n = 5 is false).
TEST(DbNamesTest, NamesEqualNComparesAtMostNCharacters) {
    struct Case {
        const char* a;
        const char* b;
        long n;
        bool equal;
    } cases[] = {
        {"ab", "ab", 5, true},
        {"ab", "abc", 5, false},
        {"abc", "ab", 5, false},
        {"%NAMEx", "%name", 5, true},
        {"%NAMES", "%name", 5, true},
        {"%nam", "%name", 5, false},
        {"abc", "abd", 2, true},
        {"abc", "abd", 3, false},
        {"xyz", "abc", 0, true},
        {"xyz", "abc", -3, true},
        {"", "", 4, true},
        {"", "a", 1, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(names_equal_n(c.a, c.b, c.n), c.equal)
            << '"' << c.a << "\" vs \"" << c.b << "\" n=" << c.n;
    }
}

TEST(DbNamesTest, UpcaseChangesOnlyAsciiLetters) {
    // Six lowercase letters sit among ASCII punctuation next to the letter ranges, digits and
    // bytes above 0x7F; only the six letters may change.
    std::string text = "ab[xy]cd `{~ 09 \xE9\xC3\xA9";
    upcase_in_place(text);
    EXPECT_EQ(text, "AB[XY]CD `{~ 09 \xE9\xC3\xA9");
}

// The result is now minus then in whole seconds, cut towards zero: 1.5 seconds either side gives 1
// and -1, not 2 and -2, and a time stamp in the future gives a negative count.
TEST(DbNamesTest, SecondsBetweenTruncatesTowardsZero) {
    const Ticks now = 125911584000000000ULL;
    struct Case {
        Ticks then;
        std::int64_t expected;
    } cases[] = {
        {now, 0},
        {now - 90 * kSecond, 90},
        {now + 90 * kSecond, -90},  // a time stamp in the future
        {now - 15 * kSecond / 10, 1},
        {now + 15 * kSecond / 10, -1},
        {now - 9'999'999, 0},
        {0, static_cast<std::int64_t>(now / kSecond)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(seconds_between(c.then, now), c.expected) << "then=" << c.then;
    }
}

// Levels outside the known range, here 5 and -1, yield "?" and '?' instead of failing.
TEST(DbStatusTest, NamesAndLettersByLevel) {
    EXPECT_EQ(status_name(Banned), "Banned");
    EXPECT_EQ(status_name(Master), "Master");
    EXPECT_EQ(status_letter(Guest), 'G');
    EXPECT_EQ(status_letter(Operator), 'O');
    EXPECT_EQ(status_name(5), "?");
    EXPECT_EQ(status_letter(-1), '?');
}

// Each TEST_F gets its own empty store.
class DbUserDatabaseTest : public ::testing::Test {
  protected:
    UserDatabase db;
};

// The lookup folds ASCII case and walks from the head: "BOB" matches "bob" in the first record and
// "Bob" in the second, and the first wins. Disowned names, prefixes and the empty name match
// nothing.
TEST_F(DbUserDatabaseTest, FindUserSearchesNicksFromTheHead) {
    db.add_back(make_record(Regular, {"alice", "bob"}));
    db.add_back(make_record(Guest, {"Bob", "carol"}));
    UserRecord disowning = make_record(Guest, {"dave"});
    disowning.add_disowned("eve");
    db.add_back(std::move(disowning));

    ASSERT_NE(db.find_user("BOB"), nullptr);
    EXPECT_EQ(db.find_user("BOB")->main_nick(), "alice") << "nearer the head wins";
    ASSERT_NE(db.find_user("Carol"), nullptr);
    EXPECT_EQ(db.find_user("Carol")->main_nick(), "Bob");
    EXPECT_EQ(db.find_user("eve"), nullptr) << "disowned nicks are not consulted";
    EXPECT_EQ(db.find_user("bo"), nullptr);
    EXPECT_EQ(db.find_user(""), nullptr);
}

// Only the nick list is searched, so a main nick with no matching nick entry cannot be found.
TEST_F(DbUserDatabaseTest, FindUserIgnoresMainNickAndRecordsWithoutNicks) {
    UserRecord odd = make_record(Guest, {});
    odd.set_main_nick("ghost");  // a main nick without a nick entry is not found
    db.add_back(std::move(odd));
    EXPECT_EQ(db.find_user("ghost"), nullptr);
}

// Account 0 is matched like any other value, and of two records with account 77 the one nearer the
// head is returned.
TEST_F(DbUserDatabaseTest, FindUserByAccountTakesTheFirstAndTreatsZeroAlike) {
    db.add_back(make_record(Guest, {"a"}, 0));
    db.add_back(make_record(Guest, {"b"}, 77));
    db.add_back(make_record(Guest, {"c"}, 77));
    ASSERT_NE(db.find_user_by_account(77), nullptr);
    EXPECT_EQ(db.find_user_by_account(77)->main_nick(), "b");
    ASSERT_NE(db.find_user_by_account(0), nullptr);
    EXPECT_EQ(db.find_user_by_account(0)->main_nick(), "a");
    EXPECT_EQ(db.find_user_by_account(5), nullptr);
}

// add_new puts the record at the head, even before older records, with the given status and
// last_seen, account 0, the name as sole nick and main nick, no disowned names and no ban data.
TEST_F(DbUserDatabaseTest, AddNewPutsADefaultRecordAtTheHead) {
    db.add_new("old", Guest, 1);
    const UserRecord& r = db.add_new("Owner", Master, 42);
    EXPECT_EQ(&db.records().front(), &r);
    EXPECT_EQ(r.status, Master);
    EXPECT_EQ(r.last_seen, 42u);
    EXPECT_EQ(r.account, 0);
    EXPECT_EQ(r.main_nick(), "Owner");
    EXPECT_EQ(nick_names(r.nicks()), (std::vector<std::string>{"Owner"}));
    EXPECT_TRUE(r.disowned().empty());
    EXPECT_FALSE(r.banned_by());
    EXPECT_FALSE(r.ban_reason());
    EXPECT_EQ(main_nicks(db), (std::vector<std::string>{"Owner", "old"}));
}

// remove takes a reference to a stored record and unlinks that record alone; its neighbours keep
// their order.
TEST_F(DbUserDatabaseTest, RemoveUnlinksOnlyThatRecord) {
    db.add_back(make_record(Guest, {"a"}));
    const UserRecord& b = db.add_back(make_record(Guest, {"b"}));
    db.add_back(make_record(Guest, {"c"}));
    db.remove(b);
    EXPECT_EQ(main_nicks(db), (std::vector<std::string>{"a", "c"}));
}

// A name the record doesn't list only sets last_seen and lifts the record to the head; nicks and
// main nick stay as they were.
TEST_F(DbUserDatabaseTest, TouchWithAnUnknownNameOnlyUpdatesTimeAndOrder) {
    db.add_back(make_record(Guest, {"a"}));
    const UserRecord& b = db.add_back(make_record(Guest, {"b", "b2"}));
    db.add_back(make_record(Guest, {"c"}));
    db.touch_user(b, "stranger", 99);
    EXPECT_EQ(b.last_seen, 99u);
    EXPECT_EQ(nick_names(b.nicks()), (std::vector<std::string>{"b", "b2"}));
    EXPECT_EQ(b.main_nick(), "b");
    EXPECT_EQ(main_nicks(db), (std::vector<std::string>{"b", "a", "c"}));
}

// A listed nick, matched without case, moves to the front of the nick list in the spelling just
// seen, and because the main nick was that nick it takes the new spelling too.
TEST_F(DbUserDatabaseTest, TouchMovesTheNickFrontAndKeepsItsNewCapitalisation) {
    db.add_back(make_record(Guest, {"x"}));
    UserRecord r = make_record(Regular, {"alice", "bob"});
    r.set_main_nick("bob");
    const UserRecord& rec = db.add_back(std::move(r));
    db.touch_user(rec, "BOB", 7);
    EXPECT_EQ(nick_names(rec.nicks()), (std::vector<std::string>{"BOB", "alice"}));
    EXPECT_EQ(rec.main_nick(), "BOB");
    EXPECT_EQ(&db.records().front(), &rec);
}

// Only the first matching entry is respelled and moved; the later "BOB" stays third, and a main
// nick naming another nick is left alone.
TEST_F(DbUserDatabaseTest, TouchChangesOnlyTheFirstMatchingEntryAndLeavesOtherMainNick) {
    const UserRecord& rec = db.add_back(make_record(Regular, {"alice", "bob", "BOB"}));
    db.touch_user(rec, "Bob", 7);
    EXPECT_EQ(nick_names(rec.nicks()), (std::vector<std::string>{"Bob", "alice", "BOB"}));
    EXPECT_EQ(rec.main_nick(), "alice");
}

// Touching the head keeps the order; only the spelling changes, "a" becoming "A".
TEST_F(DbUserDatabaseTest, TouchOfTheHeadKeepsTheOrder) {
    const UserRecord& a = db.add_back(make_record(Guest, {"a"}));
    db.add_back(make_record(Guest, {"b"}));
    db.touch_user(a, "A", 5);
    EXPECT_EQ(main_nicks(db), (std::vector<std::string>{"A", "b"}));
}

// has_status_at_least is true when the name equals the bot name without regard to case, whatever
// its record says; otherwise the first holder's status must reach the threshold, and unknown names
// fail. is_banned_user makes no exception for the bot.
TEST_F(DbUserDatabaseTest, RightsPredicatesCompareWithTheThreshold) {
    db.add_back(make_record(Banned, {"spammer"}));
    db.add_back(make_record(Guest, {"guest"}));
    db.add_back(make_record(Regular, {"reg"}));
    db.add_back(make_record(Operator, {"op"}));
    db.add_back(make_record(Master, {"boss"}));
    db.add_back(make_record(Banned, {"Bot"}));
    struct Case {
        const char* name;
        int threshold;
        bool expected;
    } cases[] = {
        {"guest", Regular, false},
        {"reg", Regular, true},
        {"REG", Operator, false},
        {"op", Operator, true},
        {"op", Master, false},
        {"boss", Master, true},
        {"nobody", Regular, false},
        // The bot passes every test, record or not.
        {"bot", Master, true},
        {"spammer", Regular, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(db.has_status_at_least(c.name, c.threshold, "Bot"), c.expected)
            << c.name << " >= " << c.threshold;
    }
    // The bot name is compared with case folded, and no record for it is needed.
    EXPECT_TRUE(db.has_status_at_least("Bot2", Master, "bot2")) << "no record needed";
    EXPECT_TRUE(db.is_banned_user("SPAMMER"));
    EXPECT_TRUE(db.is_banned_user("bot")) << "the bot's own name gets no exception";
    EXPECT_FALSE(db.is_banned_user("guest"));
    EXPECT_FALSE(db.is_banned_user("nobody"));
}

}  // namespace
}  // namespace channelbot
