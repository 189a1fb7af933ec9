/*
 * Tests of UserDatabase's paired lookups and of edits that carry nicks between lists:
 * find_user_and_account and find_merge_partner, move_nick, disown_nick with listed_nick,
 * take_letter_case, and the purge of guests unseen for too long. Records come from record_of,
 * whose first nick becomes the main nick, and results are read back as name vectors through
 * names_of and main_nicks.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/user_database.h"

namespace channelbot {
namespace {

// One day in ticks; the purge test measures ages in days.
constexpr Ticks kDay = 86400 * kTicksPerSecond;

using Names = std::vector<std::string>;

Names names_of(PackedNames list) {
    Names out;
    for (std::string_view n : list) out.emplace_back(n);
    return out;
}

Names main_nicks(const UserDatabase& db) {
    Names out;
    for (const UserRecord& r : db.records()) out.emplace_back(r.main_nick());
    return out;
}

// Disowned names are added after the nicks and keep the given order.
UserRecord record_of(int status, Names nicks, std::int32_t account = 0, Names disowned = {}) {
    UserRecord r;
    r.status = status;
    r.account = account;
    if (!nicks.empty()) r.set_main_nick(nicks.front());
    for (std::string& n : nicks) r.add_nick(std::move(n));
    for (std::string& n : disowned) r.add_disowned(std::move(n));
    return r;
}

// find_merge_partner returns the first record with the account other than the one asked about: a
// for c, c for a (a itself is skipped), and a for b, which has no account.
TEST(DbUserStoreTest, LookupsThatPairDoWhatTheTwoWalksWouldDo) {
    UserDatabase db;
    const UserRecord& a = db.add_back(record_of(Guest, {"a"}, 7));
    const UserRecord& b = db.add_back(record_of(Guest, {"b", "bee"}));
    const UserRecord& c = db.add_back(record_of(Guest, {"c"}, 7));

    EXPECT_EQ(db.find_user("nobody"), nullptr);
    EXPECT_EQ(main_nicks(db), (Names{"a", "b", "c"})) << "a lookup moves nothing";
    ASSERT_EQ(db.find_user("BEE"), &b);
    db.touch_user(b, "BEE", 9);
    EXPECT_EQ(main_nicks(db), (Names{"b", "a", "c"})) << "a sighting lifts the record";

    const auto both = db.find_user_and_account("C", 7);
    EXPECT_EQ(both.by_name, &c);
    EXPECT_EQ(both.by_account, &a) << "the first holder of the account";
    const auto none = db.find_user_and_account("x", 9);
    EXPECT_EQ(none.by_name, nullptr);
    EXPECT_EQ(none.by_account, nullptr);

    EXPECT_EQ(db.find_merge_partner(c, 7), &a);
    EXPECT_EQ(db.find_merge_partner(a, 7), &c);
    EXPECT_EQ(db.find_merge_partner(b, 7), &a);
    EXPECT_EQ(db.find_merge_partner(b, 9), nullptr);
}

TEST(DbUserStoreTest, MergePartnerSkipsRecordsKeptApart) {
    UserDatabase db;
    db.add_back(record_of(Regular, {"reg"}, 5));
    db.add_back(record_of(Guest, {"d"}, 5, {"newbie"}));
    const UserRecord& guest = db.add_back(record_of(Guest, {"g"}, 5));
    // Three records hold account 5 before "newbie": "reg" is kept apart because both it and
    // "newbie" rank above Guest, "d" because it disowned "newbie", so the partner is the Guest
    // "g".
    const UserRecord& newbie = db.add_back(record_of(Operator, {"newbie"}));
    // Both above Guest: kept apart; `disowner` disowned the name: kept apart.
    EXPECT_EQ(db.find_merge_partner(newbie, 5), &guest);
}

// The moved nick goes to the head of the target's nicks in its stored spelling ("Two", not "two"),
// and a disowned entry of the target matching it is dropped, as in the last case. The target's
// main nick stays, while a source whose main nick moved takes its next nick.
TEST(DbUserStoreTest, MoveNickTakesTheNickAcrossAndDropsAnEmptiedRecord) {
    struct Case {
        const char* label;
        Names from_nicks;
        const char* moved;
        bool from_remains;
        Names from_after;
        std::string from_main_after;
        Names into_after;
        Names into_disowned_after;
    } cases[] = {
        {"other nicks stay", {"one", "Two"}, "two", true, {"one"}, "one", {"Two", "x"}, {"y"}},
        {"main nick moves on", {"one", "two"}, "ONE", true, {"two"}, "two", {"one", "x"}, {"y"}},
        {"last nick: record goes", {"y"}, "Y", false, {}, "", {"y", "x"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        UserDatabase db;
        const UserRecord& into = db.add_back(record_of(Regular, {"x"}, 0, {"y"}));
        const UserRecord& from = db.add_back(record_of(Guest, c.from_nicks));
        // move_nick returns whether the source record still exists.
        EXPECT_EQ(db.move_nick(from, into, c.moved), c.from_remains);
        EXPECT_EQ(names_of(into.nicks()), c.into_after);
        EXPECT_EQ(names_of(into.disowned()), c.into_disowned_after);
        EXPECT_EQ(into.main_nick(), "x");
        ASSERT_EQ(db.size(), c.from_remains ? 2u : 1u);
        // The source is read only while it remains, since a removed record's reference no longer
        // names a stored record.
        if (c.from_remains) {
            EXPECT_EQ(names_of(from.nicks()), c.from_after);
            EXPECT_EQ(from.main_nick(), c.from_main_after);
        }
    }
}

// A disowned nick goes to the head of the disowned list in its stored spelling; disowning the main
// nick makes the first nick left the main nick. listed_nick returns the stored entry for a match
// without case, or nullopt.
TEST(DbUserStoreTest, DisownNickMovesItToTheDisownedHead) {
    UserDatabase db;
    const UserRecord& r = db.add_back(record_of(Guest, {"main", "now", "old"}, 0, {"gone"}));
    EXPECT_FALSE(db.disown_nick(r, "stranger"));
    EXPECT_EQ(names_of(r.nicks()), (Names{"main", "now", "old"})) << "nothing changes on a miss";

    EXPECT_TRUE(db.disown_nick(r, "OLD"));
    EXPECT_EQ(names_of(r.nicks()), (Names{"main", "now"}));
    EXPECT_EQ(names_of(r.disowned()), (Names{"old", "gone"})) << "stored spelling kept";
    EXPECT_EQ(r.main_nick(), "main");

    EXPECT_TRUE(db.disown_nick(r, "main"));
    EXPECT_EQ(r.main_nick(), "now") << "the most recent nick left";
    EXPECT_EQ(UserDatabase::listed_nick(r, "NOW"), r.nicks().front());
    EXPECT_EQ(UserDatabase::listed_nick(r, "main"), std::nullopt);
}

// Every matching nick takes the given spelling, not only the first one.
TEST(DbUserStoreTest, LetterCaseIsTakenInEveryCopy) {
    UserDatabase db;
    const UserRecord& r = db.add_back(record_of(Guest, {"bob", "x", "BOB"}));
    db.take_letter_case(r, "BoB");
    EXPECT_EQ(names_of(r.nicks()), (Names{"BoB", "x", "BoB"}));
    EXPECT_EQ(r.main_nick(), "bob") << "the main nick is touch_user's to change";
}

// The limit is in seconds, now in ticks. Only Guests older than the limit go: "stale" is one
// second past 3 days, "edge" is exactly 3 days and stays, as does a time stamp in the future;
// Regular and Banned records stay whatever their age, and the rest keep their order. A second call
// finds nothing and returns 0.
TEST(DbUserStoreTest, GuestsUnseenTooLongArePurgedInOrder) {
    UserDatabase db;
    const Ticks now = 100 * kDay;
    auto add = [&](const char* name, int status, Ticks seen) {
        UserRecord r = record_of(status, {name});
        r.last_seen = seen;
        db.add_back(std::move(r));
    };
    add("fresh", Guest, now - 2 * kDay);
    add("stale", Guest, now - 3 * kDay - kTicksPerSecond);
    add("edge", Guest, now - 3 * kDay);
    add("kept", Regular, 0);
    add("banned", Banned, 0);
    add("future", Guest, now + kDay);
    EXPECT_EQ(db.remove_guests_unseen_for(3 * 86400, now), 1u);
    EXPECT_EQ(main_nicks(db), (Names{"fresh", "edge", "kept", "banned", "future"}));
    EXPECT_EQ(db.remove_guests_unseen_for(3 * 86400, now), 0u);
}

}  // namespace
}  // namespace channelbot
