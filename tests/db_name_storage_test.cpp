/*
 * Checks that a record's names come back unchanged from every path through the store. Each case is
 * kept as a plain Content value, built into a UserRecord, added, copied and moved, and read back
 * with content_of for comparison. After each step the helpers check that the store's in-use byte
 * count equals the sum of the records' names_bytes, and that compact_names leaves zero waste. Text
 * from format_database is parsed back and formatted again to show that a load writes the same
 * bytes. A seeded random run mixes every name-rewriting edit and repeats these checks after each
 * step.
 */
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/database_file.h"
#include "db/user_database.h"

// A stored record's names (nicks, main nick, disowned nicks, ban texts) lie
// in an arena of the store. These tests hold what a record says against
// what was put in, through storing, copying, moving and compaction, and
// check that the arena counts exactly the bytes in use and the waste.

namespace channelbot {
namespace {

using Names = std::vector<std::string>;

// Copies each name into an owned string, so the result stays readable after the record's names are
// moved or compacted in the arena.
Names names_in(PackedNames list) { return Names(list.begin(), list.end()); }

// The views point into the given strings, so they are used only while those strings live, as
// within record_from's calls.
std::vector<std::string_view> views_of(const Names& names) {
    return std::vector<std::string_view>(names.begin(), names.end());
}

// What a record holds, as plain values.
struct Content {
    int status = Guest;
    Ticks last_seen = 0;
    std::int32_t account = 0;
    Names nicks;
    std::string main;
    Names disowned;
    // Kept optional apart from the empty string, so a ban with an empty banner name ("" in one
    // case) reads differently from no ban at all.
    std::optional<std::string> banned_by;
    std::optional<std::string> ban_reason;

    // Compares every field, so one EXPECT_EQ covers a whole record and gtest can print both sides
    // when they differ.
    friend bool operator==(const Content&, const Content&) = default;
};

// Reads each part through the record's accessors and copies it out; a ban part the record reports
// as absent leaves the optional empty.
Content content_of(const UserRecord& r) {
    Content c;
    c.status = r.status;
    c.last_seen = r.last_seen;
    c.account = r.account;
    c.nicks = names_in(r.nicks());
    c.main = std::string(r.main_nick());
    c.disowned = names_in(r.disowned());
    if (r.banned_by()) c.banned_by = std::string(*r.banned_by());
    if (r.ban_reason()) c.ban_reason = std::string(*r.ban_reason());
    return c;
}

// set_nicks takes the main nick apart from the list, since the main nick need not be one of the
// nicks: "b" against "B", or "ghost" with no nicks at all.
UserRecord record_from(const Content& c) {
    UserRecord r;
    r.status = c.status;
    r.last_seen = c.last_seen;
    r.account = c.account;
    r.set_nicks(views_of(c.nicks), c.main);
    r.set_disowned(views_of(c.disowned));
    r.set_ban_data(c.banned_by, c.ban_reason);
    return r;
}

// The reference total: names_bytes of every record, summed in list order, which the arena's own
// count must equal.
std::size_t names_bytes_of(const UserDatabase& db) {
    std::size_t n = 0;
    for (const UserRecord& r : db.records()) n += r.names_bytes();
    return n;
}

// The arena's count of bytes in use is the sum of the records' names.
void expect_exact_count(const UserDatabase& db, const std::string& label) {
    EXPECT_EQ(db.name_bytes_in_use(), names_bytes_of(db)) << label;
}

// The k-th record in list order.
const UserRecord& record_at(const UserDatabase& db, std::size_t k) {
    // Walks the list with its iterator; k must be below the store's size, since nothing here
    // checks the end.
    auto it = db.records().begin();
    while (k-- > 0) ++it;
    return *it;
}

std::vector<Content> contents_of(const UserDatabase& db) {
    std::vector<Content> all;
    for (const UserRecord& r : db.records()) all.push_back(content_of(r));
    return all;
}

TEST(DbNameStorage, EveryPartOfARecordReadsBackStoredCopiedAndCompacted) {
    const std::string long200(200, 'n');
    const std::string reason255(255, 'r');
    // The cases cover an empty record, a main nick equal to a nick, one that matches no nick byte
    // for byte, disowned names, a ban with and without a reason, an empty banner name, 200- and
    // 255-byte names, and a main nick with no nicks.
    const Content cases[] = {
        {Guest, 1, 0, {}, "", {}, std::nullopt, std::nullopt},
        {Guest, 2, 0, {"bob"}, "bob", {}, std::nullopt, std::nullopt},
        {Regular, 3, 7, {"bob", "Bobby", "[x]bob"}, "Bobby", {}, std::nullopt, std::nullopt},
        {Operator, 4, -9, {"a", "B"}, "b", {}, std::nullopt, std::nullopt},
        {Guest, 5, 0, {"a", "b"}, "a", {"old", "older"}, std::nullopt, std::nullopt},
        {Banned, 6, 0, {"spam"}, "spam", {}, "Olga", "flooding the channel"},
        {Banned, 7, 0, {"spam"}, "spam", {}, "Olga", std::nullopt},
        {Banned, 8, 0, {"spam"}, "spam", {"x"}, "", "why"},
        {Banned, 9, 3, {long200, "b"}, long200, {long200}, long200, reason255},
        {Master, 10, 0, {}, "ghost", {"gone"}, std::nullopt, std::nullopt},
    };
    UserDatabase db;
    for (const Content& c : cases) {
        // A record with no nicks is labelled by its main nick instead.
        const std::string label = c.nicks.empty() ? c.main : c.nicks.front();
        const UserRecord built = record_from(c);
        EXPECT_EQ(content_of(built), c) << label << ": built";
        const UserRecord& stored = db.add_back(built);
        EXPECT_EQ(content_of(stored), c) << label << ": stored";
        // A stored record with names must hold them at a different address from the record it was
        // built from; with no names there is no address to compare.
        if (built.names_bytes() != 0) {
            EXPECT_NE(stored.names_address(), built.names_address()) << label;
        }
        // A copy taken out of the store, and a record move-constructed from another copy, must
        // both read the same as the input.
        const UserRecord copied = stored;
        EXPECT_EQ(content_of(copied), c) << label << ": copied out";
        UserRecord temporary(copied);
        const UserRecord moved(std::move(temporary));
        EXPECT_EQ(content_of(moved), c) << label << ": moved";
    }
    // Contents and text are captured before compaction, which must reproduce both.
    const std::vector<Content> before = contents_of(db);
    const std::string text = format_database(db);
    // The count must already be exact after the adds alone, before any compaction.
    expect_exact_count(db, "after adding");

    db.compact_names();
    // Compaction may move names but must change no record's content.
    EXPECT_EQ(contents_of(db), before) << "compacted";
    EXPECT_EQ(db.name_bytes_wasted(), 0u);
    expect_exact_count(db, "compacted");

    UserDatabase read;
    // An empty result from parse_database is taken as a clean load.
    EXPECT_TRUE(parse_database(text, read).empty());
    // Formatting the loaded store must give the same text byte for byte, which shows every name
    // read back as written.
    EXPECT_EQ(format_database(read), text) << "a load writes back the same bytes";
    expect_exact_count(read, "loaded");
}

// Each edit starts from the same store of three records; `waste` says
// whether it must leave bytes behind (names that grew move elsewhere,
// removed names stay until a compaction), or may rewrite in place.
TEST(DbNameStorage, EditsCountWhatTheyLeaveBehindAndACompactionGivesItBack) {
    struct Case {
        const char* label;
        void (*edit)(UserDatabase&);
        bool waste;
    };
    // waste is expected false only for a same-size touch, a switch of the main nick to another of
    // the nicks, and a status change; every other edit is expected to leave bytes behind.
    const Case cases[] = {
        {"a touch that moves a nick to the head, same size",
         [](UserDatabase& db) { db.touch_user(record_at(db, 0), "carl_afk", 5); }, false},
        // The main nick, spelt as before, no longer matches a nick byte for
        // byte and is held apart.
        {"a letter case taken",
         [](UserDatabase& db) { db.take_letter_case(record_at(db, 0), "CARL"); }, true},
        {"a ban grows the names",
         [](UserDatabase& db) { db.ban(record_at(db, 1), "Olga", "spam"); }, true},
        {"a ban lifted shrinks them in place",
         [](UserDatabase& db) { db.lift_ban(record_at(db, 2), Guest); }, true},
        {"a nick moved",
         [](UserDatabase& db) { (void)db.move_nick(record_at(db, 0), record_at(db, 1), "carl"); },
         true},
        {"a nick disowned",
         [](UserDatabase& db) { EXPECT_TRUE(db.disown_nick(record_at(db, 0), "carl")); }, true},
        {"a merge", [](UserDatabase& db) { db.merge_records(record_at(db, 0), record_at(db, 1)); },
         true},
        {"a record removed", [](UserDatabase& db) { db.remove(record_at(db, 1)); }, true},
        {"a main nick moved to another of the nicks",
         [](UserDatabase& db) { db.set_main_nick(record_at(db, 0), "carl_afk"); }, false},
        {"no change of names", [](UserDatabase& db) { db.set_status(record_at(db, 1), Master); },
         false},
    };
    // Each case gets a fresh store, so no edit sees what an earlier case did.
    for (const Case& c : cases) {
        UserDatabase db;
        // Record 0 has two nicks, record 1 one, record 2 is Banned with a disowned name and ban
        // data, so the edits reach every kind of name.
        db.add_back(record_from({Guest, 1, 0, {"carl", "carl_afk"}, "carl", {}, {}, {}}));
        db.add_back(record_from({Guest, 2, 0, {"dora"}, "dora", {}, {}, {}}));
        db.add_back(record_from({Banned, 3, 0, {"eve"}, "eve", {"old"}, "Olga", "spam"}));
        c.edit(db);
        expect_exact_count(db, c.label);
        EXPECT_EQ(db.name_bytes_wasted() > 0, c.waste) << c.label;

        // Captured before compaction so the checks below can compare against the edited state.
        const std::vector<Content> before = contents_of(db);
        const std::string text = format_database(db);
        db.compact_names();
        EXPECT_EQ(db.name_bytes_wasted(), 0u) << c.label;
        expect_exact_count(db, c.label);
        EXPECT_EQ(contents_of(db), before) << c.label;
        // Compaction must not change the written text either.
        EXPECT_EQ(format_database(db), text) << c.label;
        // Every nick must still be found by find_user after compaction moved the names.
        for (const Content& r : before) {
            for (const std::string& n : r.nicks) {
                ASSERT_NE(db.find_user(n), nullptr) << c.label << ": " << n;
            }
        }
    }
}

TEST(DbNameStorage, WasteIsGivenBackOnlyWhenItOutweighsWhatIsInUse) {
    // A record's names are 61 bytes here: 40,000 records make 2.4 MB.
    struct Case {
        const char* label;
        std::size_t records;
        std::size_t removed;
        bool compacted;
    };
    // If each removed record leaves its 61 bytes as waste: 99 of 100 gives 6,039 bytes; 10,000
    // gives 610,000; 19,000 gives 1,159,000 against 1,281,000 in use; 21,000 gives 1,281,000
    // against 1,159,000 in use, the only case expected to compact.
    const Case cases[] = {
        {"little waste, small store", 100, 99, false},
        {"waste under a megabyte", 40'000, 10'000, false},
        {"waste over a megabyte, less than in use", 40'000, 19'000, false},
        {"waste over a megabyte and over what is in use", 40'000, 21'000, true},
    };
    for (const Case& c : cases) {
        UserDatabase db;
        for (std::size_t i = 0; i < c.records; ++i) {
            // Adding 1,000,000 keeps every number at seven digits, so every nick is the same
            // length: 4 + 7 + 48 = 59 characters.
            const std::string nick = "user" + std::to_string(1'000'000 + i) + std::string(48, 'x');
            db.add_new(nick, Guest, i);
        }
        for (std::size_t i = 0; i < c.removed; ++i) db.remove(db.records().back());
        // Read before compact_names_if_wasteful so the failure message shows the waste that was
        // weighed.
        const std::size_t wasted = db.name_bytes_wasted();
        db.compact_names_if_wasteful();
        EXPECT_EQ(db.name_bytes_wasted() == 0, c.compacted)
            << c.label << " (waste " << wasted << ")";
        expect_exact_count(db, c.label);
        EXPECT_EQ(db.size(), c.records - c.removed) << c.label;
    }
}

TEST(DbNameStorage, NamesStayWhereTheyAreWhenTheStoreMovesAndCopiesOwnTheirs) {
    UserDatabase db;
    db.add_back(record_from({Banned, 1, 0, {"alice", "al"}, "alice", {"x"}, "Olga", "spam"}));
    // Views taken from the first record before the store moves.
    const std::string_view main = db.records().front().main_nick();
    const std::optional<std::string_view> reason = db.records().front().ban_reason();

    // Moving the store must keep its arena in place: the old views still read, and the moved
    // record's main nick is at the same address.
    UserDatabase moved(std::move(db));
    EXPECT_EQ(main, "alice") << "a view taken before the move still reads";
    EXPECT_EQ(reason, "spam");
    EXPECT_EQ(moved.records().front().main_nick().data(), main.data());

    // A copy must own its names: its main nick lies at another address, and its ban lift and
    // compaction leave the original's ban reason.
    UserDatabase copy = moved;
    EXPECT_NE(copy.records().front().main_nick().data(), main.data());
    copy.lift_ban(copy.records().front(), Guest);
    copy.compact_names();
    EXPECT_EQ(moved.records().front().ban_reason(), "spam") << "the copy's edits stay in the copy";
    EXPECT_FALSE(copy.records().front().ban_reason());

    db = std::move(moved);
    db.add_new("bob", Guest, 2);
    // Alice's record, still at the back after add_new, must keep its disowned name once the arena
    // has grown.
    EXPECT_EQ(content_of(db.records().back()).disowned, Names{"x"});
    expect_exact_count(db, "moved back and grown");
    // clear must bring both the in-use and the waste counts to zero.
    db.clear();
    EXPECT_EQ(db.name_bytes_in_use(), 0u);
    EXPECT_EQ(db.name_bytes_wasted(), 0u);
}

// Random edits of every kind that rewrites names; at every step a copy of
// the store, the store compacted, and the store written and read back all
// hold the same records, and the arena's count stays exact.
TEST(DbNameStorage, ARandomRunKeepsTheNamesThroughCopiesCompactionsAndLoads) {
    // No name with a file marker: as a plain nick it would not read back
    // as it was written.
    const Names pool = {"ann", "Ann", "bo", "carla_afk", "[XY]dan", "e", "fred12345678"};
    for (unsigned seed = 1; seed <= 4; ++seed) {
        std::mt19937 random(seed);
        // Reduces the engine's output modulo n; any slight bias does not matter here.
        auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
        auto any = [&] { return pool[pick(pool.size())]; };
        UserDatabase db;
        for (int step = 0; step < 600; ++step) {
            const std::string label =
                "seed " + std::to_string(seed) + " step " + std::to_string(step);
            // r is a random record and other the front one, so the two can be the same record;
            // both stay null on an empty store, and each edit checks them first.
            const UserRecord* r = nullptr;
            const UserRecord* other = nullptr;
            if (!db.empty()) {
                auto it = db.records().begin();
                std::advance(it, static_cast<std::ptrdiff_t>(pick(db.size())));
                r = &*it;
                other = &db.records().front();
            }
            switch (pick(9)) {
                case 0:
                    // Status is drawn from 0 to 4.
                    db.add_new(any(), static_cast<int>(pick(5)), step);
                    break;
                case 1:
                    if (r && !r->nicks().empty()) {
                        // Copied into an owned string first, since a view into the record's names
                        // is not assured to stay valid once the edit rewrites them.
                        const std::string name(r->nicks()[pick(r->nicks().size())]);
                        db.touch_user(*r, name, step);
                    }
                    break;
                case 2:
                    // A reason of 1 to 40 bytes makes the ban data grow and shrink by varied
                    // amounts.
                    if (r) db.ban(*r, any(), std::string(1 + pick(40), 'w'));
                    break;
                case 3:
                    if (r) db.lift_ban(*r, Guest);
                    break;
                case 4:
                    if (r && other && !r->nicks().empty())
                        (void)db.move_nick(*r, *other, std::string(r->nicks().front()));
                    break;
                case 5:
                    // Only the second nick is disowned, and only when there are two or more.
                    if (r && r->nicks().size() > 1)
                        (void)db.disown_nick(*r, std::string(r->nicks()[1]));
                    break;
                case 6:
                    if (r && other) db.merge_records(*r, *other);
                    break;
                case 7:
                    // The remove runs on only half the draws.
                    if (r && pick(2) == 0) db.remove(*r);
                    break;
                case 8:
                    if (r && !r->nicks().empty()) {
                        const std::string name(r->nicks()[pick(r->nicks().size())]);
                        db.set_main_nick(*r, name);
                    }
                    break;
            }
            expect_exact_count(db, label);
            const std::vector<Content> now = contents_of(db);
            const std::string text = format_database(db);
            // A copy is taken at every step and must read exactly like the store.
            const UserDatabase copy = db;
            ASSERT_EQ(contents_of(copy), now) << label << ": copy";
            // Compaction about one step in ten, so waste builds up between compactions.
            if (pick(10) == 0) {
                db.compact_names();
                ASSERT_EQ(db.name_bytes_wasted(), 0u) << label;
                ASSERT_EQ(contents_of(db), now) << label << ": compacted";
            }
            UserDatabase read;
            // The text was written before any compaction in this step, so the load is checked
            // against the edited, uncompacted store.
            ASSERT_TRUE(parse_database(text, read).empty()) << label;
            ASSERT_EQ(format_database(read), text) << label << ": written and read back";
        }
    }
}

}  // namespace
}  // namespace channelbot
