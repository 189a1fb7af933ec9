/*
 * Checks that UserDatabase's indexed lookups by nick and by account give the same answers as a
 * plain walk of records() after every kind of edit. expect_lookups_match_walk computes each answer
 * from the list (first_listing, first_with_account and a pairwise scan for merge partners),
 * asserts the store agrees for every name in kNames, and also checks size(), reverse iteration and
 * the count of name bytes. The walk is driven by a table of single edits on one starting store, by
 * copies and moves of a whole store, by a file load, and by seeded random runs of edits.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/database_file.h"
#include "db/user_database.h"

// The store answers lookups by nick from an index kept beside the list.
// These tests hold every answer against a plain walk of records(), the
// first record in list order that lists the nick, after each edit of
// whatever kind.

namespace channelbot {
namespace {

using Names = std::vector<std::string>;

// The answer the index must give: the first record in list order.
const UserRecord* first_listing(const UserDatabase& db, std::string_view name) {
    // Records are visited in list order and each record's nicks in their order; disowned names are
    // not looked at, matching find_user.
    for (const UserRecord& r : db.records()) {
        for (std::string_view n : r.nicks()) {
            if (names_equal(n, name)) return &r;
        }
    }
    return nullptr;
}

// Account 0 gets no special case, as in the store.
const UserRecord* first_with_account(const UserDatabase& db, std::int32_t account) {
    for (const UserRecord& r : db.records()) {
        if (r.account == account) return &r;
    }
    return nullptr;
}

// Names that share a nick but for the letter case, names whose bytes differ
// by 0x20 outside the ASCII letters (which must not fold), bytes above 0x7F
// (which never fold), and names of eight bytes and more.
const Names kNames = {
    "alice",
    "ALICE",
    "Alice",
    "bob",
    "Bob",
    "b\xC3\xA9n",
    "B\xC3\x89N",
    "b\xC3\x89n",
    "zed[x]",
    "ZED{X}",
    "zed{x}",
    "at@home",
    "AT`HOME",
    "LongerName_ABC",
    "longername_abc",
    "longername_abd",
    "#hash",
    "*star",
    "x",
    "X",
    "\xFF\xFE\xFD\xFC\xFB\xFA\xF9\xF8\xF7",
    "\xDF\xDE\xDD\xDC\xDB\xDA\xD9\xD8\xD7",
};

// Every lookup of the store against the walk, for every name of kNames,
// and the list read both ways.
void expect_lookups_match_walk(UserDatabase& db, const std::string& step) {
    // Every failure inside carries the step label, since the helper runs after many different
    // edits.
    SCOPED_TRACE(step);
    std::size_t forward = 0;
    std::vector<const UserRecord*> order;
    for (const UserRecord& r : db.records()) {
        order.push_back(&r);
        ++forward;
    }
    // The forward count must agree with size() and with the size of records(), and empty() with
    // records().empty().
    ASSERT_EQ(forward, db.size());
    ASSERT_EQ(db.records().size(), db.size());
    ASSERT_EQ(db.records().empty(), db.empty());
    // Walking backwards must visit the same addresses in reverse, so broken back links in the list
    // are caught.
    std::size_t back = order.size();
    for (auto it = db.records().rbegin(); it != db.records().rend(); ++it) {
        ASSERT_GT(back, 0u);
        ASSERT_EQ(&*it, order[--back]);
    }
    ASSERT_EQ(back, 0u);
    // The store's counter of name bytes must equal the sum over its records after every edit,
    // removals and compact_names included.
    std::size_t name_bytes = 0;
    for (const UserRecord* r : order) name_bytes += r->names_bytes();
    ASSERT_EQ(db.name_bytes_in_use(), name_bytes);

    for (const std::string& name : kNames) {
        SCOPED_TRACE(name);
        const UserRecord* expected = first_listing(db, name);
        ASSERT_EQ(db.find_user(name), expected);
        // The ban and rights checks come from the same first holder; "botname" matches no entry of
        // kNames, so the bot exception never changes the expected answer.
        ASSERT_EQ(db.is_banned_user(name), expected && expected->status == Banned);
        // Every level from Banned up to Master is tried as threshold, which relies on the levels
        // being consecutive integers.
        for (int threshold = Banned; threshold <= Master; ++threshold) {
            ASSERT_EQ(db.has_status_at_least(name, threshold, "botname"),
                      expected && expected->status >= threshold);
        }
        // The paired lookup must agree with both walks; account 7 is the one the stores here give
        // out.
        const auto both = db.find_user_and_account(name, 7);
        ASSERT_EQ(both.by_name, expected);
        ASSERT_EQ(both.by_account, first_with_account(db, 7));
    }
    // Accounts are indexed too: the first record in list order still wins.
    for (const std::int32_t account : {7, 8, -8}) {
        SCOPED_TRACE(account);
        ASSERT_EQ(db.find_user_by_account(account), first_with_account(db, account));
        // The expected partner is the first record in list order, other than r itself, that has
        // the account and is not kept apart from r.
        for (const UserRecord* r : order) {
            const UserRecord* partner = nullptr;
            for (const UserRecord* other : order) {
                if (other != r && other->account == account &&
                    !UserDatabase::records_kept_apart(*r, *other)) {
                    partner = other;
                    break;
                }
            }
            ASSERT_EQ(db.find_merge_partner(*r, account), partner);
        }
    }
}

// The k-th record in list order.
const UserRecord& record_at(const UserDatabase& db, std::size_t k) {
    // k must be below size(); nothing here checks it, so callers pick k from the store's size.
    auto it = db.records().begin();
    while (k-- > 0) ++it;
    return *it;
}

// As in the record tests: the first nick becomes the main nick and the nicks keep their order.
UserRecord record_of(int status, const Names& nicks, std::int32_t account = 0) {
    UserRecord r;
    r.status = status;
    r.account = account;
    if (!nicks.empty()) r.set_main_nick(nicks.front());
    for (const std::string& n : nicks) r.add_nick(n);
    return r;
}

TEST(DbUserStoreIndex, EditsOfEveryKindAgreeWithAWalkOfTheList) {
    struct Case {
        const char* label;
        void (*edit)(UserDatabase&);
    };
    // Each case starts from the same store: two records share "alice" (the
    // one nearer the front must win), case variants and high bytes apart.
    const Case cases[] = {
        {"nothing", [](UserDatabase&) {}},
        {"the back record moves to the front",
         [](UserDatabase& db) {
             // The back record is touched with its own first nick and unchanged last_seen, so only
             // its place in the list changes.
             const UserRecord& back = record_at(db, 2);
             db.touch_user(back, std::string(back.nicks().front()), back.last_seen);
         }},
        {"the front record goes", [](UserDatabase& db) { db.remove(record_at(db, 0)); }},
        {"a record added at the back behind a holder of the same nick",
         [](UserDatabase& db) {
             // The new record lists "ALICE" behind two earlier holders, so the front one must
             // still answer.
             db.add_back(record_of(Regular, {"ALICE", "x"}));
         }},
        {"a record added at the front before a holder of the same nick",
         [](UserDatabase& db) { db.add_front(record_of(Banned, {"Alice"})); }},
        {"a touch lifts a record and respells its nick",
         [](UserDatabase& db) { db.touch_user(record_at(db, 2), "ALICE", 5); }},
        {"a letter case taken",
         [](UserDatabase& db) { db.take_letter_case(record_at(db, 1), "B\xC3\xA9N"); }},
        {"a nick moved to another record",
         [](UserDatabase& db) { (void)db.move_nick(record_at(db, 0), record_at(db, 1), "alice"); }},
        {"a nick moved within one record: the record stays",
         [](UserDatabase& db) {
             db.add_front(record_of(Guest, {"x"}));
             // Record 0 is the new {"x"} record and "X" matches it; record 1 is the old front
             // record, where moving "zed[x]" to itself brings that nick to the front, as the next
             // check shows. move_nick returns true because each record keeps its nicks.
             EXPECT_TRUE(db.move_nick(record_at(db, 0), record_at(db, 0), "X"));
             EXPECT_TRUE(db.move_nick(record_at(db, 1), record_at(db, 1), "zed[x]"));
             EXPECT_EQ(record_at(db, 1).nicks().front(), "zed[x]");
         }},
        {"a record emptied by a move is removed",
         [](UserDatabase& db) {
             db.add_front(record_of(Guest, {"x"}));
             // Record 0 holds only "x"; moving it into record 2 empties it, so move_nick returns
             // false and the record is gone.
             EXPECT_FALSE(db.move_nick(record_at(db, 0), record_at(db, 2), "X"));
         }},
        {"a nick disowned",
         [](UserDatabase& db) { EXPECT_TRUE(db.disown_nick(record_at(db, 2), "ALICE")); }},
        {"a merge", [](UserDatabase& db) { db.merge_records(record_at(db, 0), record_at(db, 2)); }},
        {"a merge the other way",
         [](UserDatabase& db) { db.merge_records(record_at(db, 2), record_at(db, 0)); }},
        {"guests unseen too long go",
         [](UserDatabase& db) {
             // With a limit of 0 seconds, both Guest records of the starting store go and the
             // Regular one stays.
             EXPECT_EQ(db.remove_guests_unseen_for(0, 10 * kTicksPerSecond), 2u);
         }},
        {"an account given", [](UserDatabase& db) { db.set_account(record_at(db, 1), 7); }},
        {"an account changed", [](UserDatabase& db) { db.set_account(record_at(db, 2), -8); }},
        {"an account taken away", [](UserDatabase& db) { db.set_account(record_at(db, 0), 0); }},
        {"a status set, a ban and its lifting",
         [](UserDatabase& db) {
             // A status change, then a ban and its lifting back to Guest, on two records.
             db.set_status(record_at(db, 0), Master);
             db.ban(record_at(db, 1), "op", "reason");
             db.lift_ban(record_at(db, 1), Guest);
         }},
        {"a main nick set to another nick",
         [](UserDatabase& db) { db.set_main_nick(record_at(db, 2), "at@home"); }},
        {"a copy of a stored record changed: the store is not",
         [](UserDatabase& db) {
             // Edits through a copy of a record must leave the store's records and index as they
             // were.
             UserRecord copy = record_at(db, 1);
             copy.add_nick("x");
             copy.set_nicks({}, "");
             db.touch_user(copy, "x", 0);
             db.remove(copy);
         }},
        {"everything cleared", [](UserDatabase& db) { db.clear(); }},
        {"everything cleared and one added",
         [](UserDatabase& db) {
             db.clear();
             db.add_new("Bob", Operator, 0);
         }},
    };
    // Every case starts from the same three records: a Guest with "alice" and account 7, a Regular
    // with a high-byte nick and a long one, and a Guest with "Alice", "at@home" and high bytes,
    // also with account 7.
    for (const Case& c : cases) {
        UserDatabase db;
        db.add_back(record_of(Guest, {"alice", "zed[x]"}, 7));
        db.add_back(record_of(Regular, {"b\xC3\xA9n", "LongerName_ABC"}));
        db.add_back(
            record_of(Guest, {"Alice", "at@home", "\xFF\xFE\xFD\xFC\xFB\xFA\xF9\xF8\xF7"}, 7));
        c.edit(db);
        expect_lookups_match_walk(db, c.label);
    }
}

// A copy, a move, move-assignment back and assignment to itself must each leave an index that
// agrees with the list it sits beside.
TEST(DbUserStoreIndex, AStoreCopiedOrMovedKeepsItsIndex) {
    UserDatabase db;
    db.add_back(record_of(Guest, {"alice"}));
    db.add_back(record_of(Master, {"ALICE", "bob"}));

    UserDatabase copy = db;
    expect_lookups_match_walk(copy, "copy");
    // The copy's records are distinct objects, so lookups in the two stores return different
    // addresses.
    EXPECT_NE(copy.find_user("bob"), db.find_user("bob")) << "the copy holds records of its own";

    UserDatabase moved = std::move(copy);
    expect_lookups_match_walk(moved, "moved");
    // A record taken before the move is edited through the store that now
    // holds it.
    const UserRecord& first = moved.records().front();
    moved.touch_user(first, "ALICE", 9);
    (void)moved.disown_nick(first, "alice");
    moved.set_account(first, 7);
    expect_lookups_match_walk(moved, "edited after the move");
    // The store moved from answers nothing here and accepts new records afterwards.
    EXPECT_EQ(copy.find_user("bob"), nullptr) << "the store moved from is empty";
    copy.add_new("bob", Guest, 1);
    expect_lookups_match_walk(copy, "the store moved from, used again");

    db = std::move(moved);
    expect_lookups_match_walk(db, "moved back");
    // Assignment to itself must leave records and index intact.
    db = db;  // NOLINT: assigned to itself
    expect_lookups_match_walk(db, "self assignment");
}

TEST(DbUserStoreIndex, ARecordReadFromAFileIsFoundFirstInFileOrder) {
    // A file edited by hand may list one nick on two lines: the upper line
    // wins, as it did when every lookup walked the list.
    UserDatabase db;
    // Four lines in file order; the G and M lines both list a spelling of alice, so the G line
    // must answer until it is removed.
    const std::string text =
        "G [00000000 00000001] alice bob\n"
        "M [00000000 00000002] *ALICE\n"
        "B [00000000 00000003] Bob &op reason\n"
        "R [00000000 00000004] #hash b\xC3\x89n\n";
    // parse_database returns an empty collection when every line is read.
    EXPECT_TRUE(parse_database(text, db).empty());
    expect_lookups_match_walk(db, "loaded");
    EXPECT_EQ(db.find_user("Alice")->status, Guest);
    db.remove(*db.find_user("alice"));
    EXPECT_EQ(db.find_user("Alice")->status, Master);
    EXPECT_EQ(db.find_user("BOB")->status, Banned);
    EXPECT_EQ(db.find_user("b\xC3\xA9n"), nullptr) << "bytes above 0x7F do not fold";
    expect_lookups_match_walk(db, "after a removal");
}

// A long random run of every edit the store offers, copies and moves of
// the whole store among them, with few names so that records keep sharing
// them; after each step every lookup is held against the walk.
TEST(DbUserStoreIndex, ARandomRunOfEditsAgreesWithAWalkAtEveryStep) {
    // Six fixed seeds of 1500 steps each; a fixed seed makes every run repeatable, and the label
    // carries seed, step and operation.
    for (unsigned seed = 1; seed <= 6; ++seed) {
        std::mt19937 random(seed);
        // pick(n) needs n above zero; record indexes are drawn only when the store is not empty,
        // and nick indexes only when the nick list is not empty.
        auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
        auto any_name = [&] { return kNames[pick(kNames.size())]; };
        UserDatabase db;
        Ticks now = 1000 * kTicksPerSecond;
        for (int step = 0; step < 1500; ++step) {
            now += kTicksPerSecond;
            const int op = static_cast<int>(pick(16));
            std::string label = "seed " + std::to_string(seed) + " step " + std::to_string(step) +
                                " op " + std::to_string(op);
            const bool have = !db.empty();
            // Both pointers are drawn before the edit and may name the same record; each case uses
            // them only before anything it removes.
            const UserRecord* r = have ? &record_at(db, pick(db.size())) : nullptr;
            const UserRecord* other = have ? &record_at(db, pick(db.size())) : nullptr;
            switch (op) {
                case 0:
                case 1: {
                    Names nicks;
                    for (std::size_t k = 0, n = 1 + pick(3); k < n; ++k)
                        nicks.push_back(any_name());
                    // Status is drawn from 0 to 4 and account 7 comes one time in four, so
                    // accounts are shared often.
                    UserRecord made =
                        record_of(static_cast<int>(pick(5)), nicks, pick(4) == 0 ? 7 : 0);
                    // last_seen falls up to 99 seconds before now, so a 30-second purge in case 10
                    // finds some guests old enough.
                    made.last_seen = now - pick(100) * kTicksPerSecond;
                    if (op == 0) {
                        db.add_front(std::move(made));
                    } else {
                        db.add_back(std::move(made));
                    }
                    break;
                }
                case 2:
                    db.add_new(any_name(), Guest, now);
                    break;
                case 3:
                    if (r && !r->nicks().empty()) {
                        db.touch_user(*r, std::string(r->nicks().front()), now);
                    }
                    break;
                case 4:
                    // Removal fires only one time in three, so the store tends to grow.
                    if (r && pick(3) == 0) db.remove(*r);
                    break;
                case 5:
                    if (r && !r->nicks().empty()) {
                        std::string name(r->nicks()[pick(r->nicks().size())]);
                        // Half the time the name is upcased, so the touch respells the entry.
                        if (pick(2) == 0) upcase_in_place(name);
                        db.touch_user(*r, name, now);
                    }
                    break;
                case 6:
                    if (r) db.take_letter_case(*r, any_name());
                    break;
                case 7:
                    // Moving within one record is left to the table test above.
                    if (r && other && r != other && !r->nicks().empty()) {
                        const std::string name(r->nicks()[pick(r->nicks().size())]);
                        (void)db.move_nick(*r, *other, name);
                    }
                    break;
                case 8:
                    // Disowning needs at least two nicks here; the name comes from the record, so
                    // disown_nick must report success.
                    if (r && r->nicks().size() > 1) {
                        const std::string name(r->nicks()[pick(r->nicks().size())]);
                        EXPECT_TRUE(db.disown_nick(*r, name));
                    }
                    break;
                case 9:
                    if (r && other) db.merge_records(*r, *other);
                    break;
                case 10:
                    if (pick(20) == 0) (void)db.remove_guests_unseen_for(30, now);
                    break;
                case 11:
                    if (r) db.set_status(*r, static_cast<int>(pick(5)));
                    break;
                case 12:
                    if (r && pick(2) == 0) {
                        db.ban(*r, any_name(), "reason");
                    } else if (r) {
                        db.lift_ban(*r, Guest);
                    }
                    break;
                case 13:
                    if (r && !r->nicks().empty()) {
                        db.set_main_nick(*r, r->nicks()[pick(r->nicks().size())]);
                    }
                    break;
                case 14:
                    // The accounts drawn are those expect_lookups_match_walk checks, plus 0.
                    if (r) db.set_account(*r, std::array<std::int32_t, 4>{7, 8, -8, 0}[pick(4)]);
                    break;
                case 15:
                    // Rare whole-store events: a copy checked and moved back, a move followed by
                    // copy-assignment, a clear, or compact_names; otherwise a sighting of the
                    // first holder of a random name.
                    if (pick(50) == 0) {
                        UserDatabase copy = db;
                        expect_lookups_match_walk(copy, label + " copy");
                        db = std::move(copy);
                    } else if (pick(50) == 0) {
                        UserDatabase moved(std::move(db));
                        db = moved;
                    } else if (pick(200) == 0) {
                        db.clear();
                    } else if (pick(20) == 0) {
                        // The records' names move to a fresh arena.
                        db.compact_names();
                    } else {
                        const std::string name = any_name();
                        if (const UserRecord* found = db.find_user(name)) {
                            db.touch_user(*found, name, now);
                        }
                    }
                    break;
            }
            expect_lookups_match_walk(db, label);
            // Once an ASSERT in the helper fails, the test stops, since every later step would
            // report the same broken state.
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
}

// A sighting lifts that record to the head, so after c is touched it is nearer the front than b
// and answers for "shared"; a drops to the back.
TEST(DbUserStoreIndex, ASightingLiftsTheFirstHolder) {
    UserDatabase db;
    const UserRecord& a = db.add_back(record_of(Guest, {"a"}));
    const UserRecord& b = db.add_back(record_of(Guest, {"shared"}));
    const UserRecord& c = db.add_back(record_of(Guest, {"SHARED"}));
    ASSERT_EQ(db.find_user("Shared"), &b);
    db.touch_user(b, "shared", 1);
    EXPECT_EQ(&db.records().front(), &b);
    db.touch_user(c, "SHARED", 2);
    EXPECT_EQ(db.find_user("shared"), &c) << "now nearer the front";
    EXPECT_EQ(&*std::next(db.records().begin()), &b);
    EXPECT_EQ(&db.records().back(), &a);
}

}  // namespace
}  // namespace channelbot
