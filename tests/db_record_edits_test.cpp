// What the store's edits keep that no lookup shows: the ban data of a
// Banned record through every edit of its nicks, and an index that holds
// exactly the nicks and accounts of the records left, however they went.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "db/user_database.h"

namespace channelbot {
namespace {

using Names = std::vector<std::string>;

// The main nick is the first nick, or empty when there are none; the nicks are then added one at a
// time.
UserRecord record_of(int status, const Names& nicks, std::int32_t account = 0,
                     Ticks last_seen = 0) {
    UserRecord r;
    r.status = status;
    r.account = account;
    r.last_seen = last_seen;
    r.set_nicks({}, nicks.empty() ? std::string_view() : std::string_view(nicks.front()));
    for (const std::string& n : nicks) r.add_nick(n);
    return r;
}

// The k-th record in list order.
const UserRecord& record_at(const UserDatabase& db, std::size_t k) {
    // Walks the list with its iterator; k must be below the store's size.
    auto it = db.records().begin();
    while (k-- > 0) ++it;
    return *it;
}

// The entries the index must hold: one for each nick of each record and
// one for each account other than 0, counted by a walk of the list.
std::size_t entries_by_walk(const UserDatabase& db) {
    // Nicks that differ only in letter case each count as one entry, as "twice" and "TWICE" do
    // below.
    std::size_t entries = 0;
    for (const UserRecord& r : db.records()) {
        entries += r.nicks().size();
        if (r.account != 0) ++entries;
    }
    return entries;
}

TEST(DbRecordEdits, ABannedRecordKeepsWhoBannedItAndWhyThroughEveryNickEdit) {
    struct Case {
        const char* label;
        void (*edit)(UserDatabase& db, const UserRecord& banned, const UserRecord& guest);
        std::string_view nicks_after;  // the banned record's nicks, blank-separated
    };
    const Case cases[] = {
        {"a leave under the second nick",
         [](UserDatabase& db, const UserRecord& banned, const UserRecord&) {
             db.touch_user(banned, "TROLL_afk", 50);
         },
         "TROLL_afk Troll"},
        {"iam: the main nick set to the second nick",
         [](UserDatabase& db, const UserRecord& banned, const UserRecord&) {
             db.set_main_nick(banned, "troll_afk");
         },
         "Troll troll_afk"},
        {"iam: a nick moved in from another record",
         [](UserDatabase& db, const UserRecord& banned, const UserRecord& guest) {
             EXPECT_TRUE(db.move_nick(guest, banned, "other"));
         },
         "other Troll troll_afk"},
        {"iam: a nick moved within the record",
         [](UserDatabase& db, const UserRecord& banned, const UserRecord&) {
             EXPECT_TRUE(db.move_nick(banned, banned, "troll_afk"));
         },
         "troll_afk Troll"},
        {"iam: a nick moved out to another record",
         [](UserDatabase& db, const UserRecord& banned, const UserRecord& guest) {
             // Moving a nick out leaves the Banned record one nick but does not remove it.
             EXPECT_TRUE(db.move_nick(banned, guest, "troll_afk"));
         },
         "Troll"},
        {"a Guest merged into the record",
         [](UserDatabase& db, const UserRecord& banned, const UserRecord& guest) {
             // The Guest merges into the Banned record, which must keep its ban data and account
             // while taking both of the Guest's nicks.
             db.merge_records(guest, banned);
         },
         "other newbie Troll troll_afk"},
        {"a letter case fix",
         [](UserDatabase& db, const UserRecord& banned, const UserRecord&) {
             db.take_letter_case(banned, "TROLL");
         },
         "TROLL troll_afk"},
        {"a nick disowned",
         [](UserDatabase& db, const UserRecord& banned, const UserRecord&) {
             EXPECT_TRUE(db.disown_nick(banned, "troll_afk"));
         },
         "Troll"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        UserDatabase db;
        // The ban data is set before add_back, so the store takes it in with the record.
        UserRecord made = record_of(Banned, {"Troll", "troll_afk"}, 5, 10);
        made.set_ban_data("Op", "spamming links");
        const UserRecord& banned = db.add_back(std::move(made));
        // The test relies on banned staying valid after this second add_back.
        const UserRecord& guest = db.add_back(record_of(Guest, {"newbie", "other"}, 0, 20));

        c.edit(db, banned, guest);

        // Looked up in lower case, so the record is found after the letter case fix as well.
        const UserRecord* after = db.find_user("troll");
        ASSERT_NE(after, nullptr);
        std::string nicks;
        for (std::string_view n : after->nicks()) {
            if (!nicks.empty()) nicks += ' ';
            nicks += n;
        }
        EXPECT_EQ(nicks, c.nicks_after);
        // Whatever the edit, the status, ban data and account must be as they were set.
        EXPECT_EQ(after->status, Banned);
        EXPECT_EQ(after->banned_by(), std::optional<std::string_view>("Op"));
        EXPECT_EQ(after->ban_reason(), std::optional<std::string_view>("spamming links"));
        EXPECT_EQ(after->account, 5);
    }
}

// Answers would stay right with stale entries (each is checked against its
// record), so only the count shows them: memory and probes would grow.
TEST(DbRecordEdits, RecordsThatGoTakeTheirNicksAndAccountOutOfTheIndex) {
    struct Case {
        const char* label;
        void (*edit)(UserDatabase& db);
        std::size_t records_left;
    };
    // Made in this order: [0] Op (account 3), [1] guest with account 7 and
    // a nick spelt twice, [2] guest seen long ago, [3] one-nick guest.
    const Case cases[] = {
        {"killuser of a record with an account and a nick listed twice",
         [](UserDatabase& db) { db.remove(record_at(db, 1)); }, 3},
        {"a purge of Guests unseen for long",
         [](UserDatabase& db) {
             // With now at 1000 s, the two Guests expected to go are those last seen at 10 s and
             // 20 s; the Guest at 950 s is newer, and the record at 990 s is an Operator.
             EXPECT_EQ(db.remove_guests_unseen_for(100, 1000 * kTicksPerSecond), 2u);
         },
         2},
        {"a merge: the absorbed record goes",
         [](UserDatabase& db) { db.merge_records(record_at(db, 1), record_at(db, 2)); }, 3},
        {"a merge into a record that has an account",
         [](UserDatabase& db) { db.merge_records(record_at(db, 1), record_at(db, 0)); }, 3},
        {"a nick moved out of a one-nick record, which goes",
         [](UserDatabase& db) {
             // move_nick is expected to return false here, where taking the only nick makes the
             // source record go.
             EXPECT_FALSE(db.move_nick(record_at(db, 3), record_at(db, 0), "solo"));
         },
         3},
        {"everything cleared", [](UserDatabase& db) { db.clear(); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        UserDatabase db;
        db.add_back(record_of(Operator, {"op", "op_away"}, 3, 990 * kTicksPerSecond));
        db.add_back(record_of(Guest, {"twice", "TWICE", "more"}, 7, 10 * kTicksPerSecond));
        db.add_back(record_of(Guest, {"old", "older"}, 0, 20 * kTicksPerSecond));
        db.add_back(record_of(Guest, {"solo"}, 0, 950 * kTicksPerSecond));
        // The starting count is 10 entries: 2 + 1 for the Op, 3 + 1 for the guest with account 7,
        // 2 for the old guest and 1 for solo.
        ASSERT_EQ(db.index_entries(), entries_by_walk(db));

        c.edit(db);

        EXPECT_EQ(db.size(), c.records_left);
        EXPECT_EQ(db.index_entries(), entries_by_walk(db));
    }
}

// Every edit the store offers, in a long random run over few names: after
// each, the index holds as many entries as the records list.
TEST(DbRecordEdits, ARandomRunKeepsTheIndexExactlyAsLargeAsTheRecords) {
    // Names that differ only in case, and names that begin with a marker, so edits collide on the
    // index's case-folded hashes.
    const Names names = {"alice", "ALICE", "bob", "Bob", "carl", "#hash", "*star", "x", "X"};
    for (unsigned seed = 1; seed <= 4; ++seed) {
        std::mt19937 random(seed);
        auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
        auto any_name = [&] { return names[pick(names.size())]; };
        auto any_record = [&](const UserDatabase& db) -> const UserRecord* {
            return db.empty() ? nullptr : &record_at(db, pick(db.size()));
        };
        UserDatabase db;
        Ticks now = 1000 * kTicksPerSecond;
        for (int step = 0; step < 2000; ++step) {
            // The clock gains one second per step, so last_seen values and the purge cutoff move
            // forward.
            now += kTicksPerSecond;
            const UserRecord* r = any_record(db);
            const UserRecord* other = any_record(db);
            auto nick_of = [&](const UserRecord& rec) {
                return std::string(rec.nicks()[pick(rec.nicks().size())]);
            };
            switch (pick(14)) {
                case 0:
                    // Accounts come from 0, 7 and 8, so records often share an account and 0 adds
                    // no entry.
                    db.add_front(record_of(static_cast<int>(pick(5)), {any_name(), any_name()},
                                           std::array<std::int32_t, 3>{0, 7, 8}[pick(3)], now));
                    break;
                case 1:
                    // Seen up to 59 s before now, so the purge of Guests unseen for 30 catches
                    // some and spares others.
                    db.add_new(any_name(), Guest, now - pick(60) * kTicksPerSecond);
                    break;
                case 2:
                    if (r && pick(4) == 0) db.remove(*r);
                    break;
                case 3:
                    if (r && !r->nicks().empty()) db.touch_user(*r, any_name(), now);
                    break;
                case 4:
                    if (r) db.take_letter_case(*r, any_name());
                    break;
                case 5:
                    if (r && other && !r->nicks().empty()) {
                        (void)db.move_nick(*r, *other, nick_of(*r));
                    }
                    break;
                case 6:
                    if (r && r->nicks().size() > 1) (void)db.disown_nick(*r, nick_of(*r));
                    break;
                case 7:
                    if (r && other) db.merge_records(*r, *other);
                    break;
                case 8:
                    // The purge is drawn rarely, so the store can grow between purges.
                    if (pick(10) == 0) (void)db.remove_guests_unseen_for(30, now);
                    break;
                case 9:
                    if (r) db.set_account(*r, std::array<std::int32_t, 3>{0, 7, 8}[pick(3)]);
                    break;
                case 10:
                    if (r && pick(2) == 0) {
                        db.ban(*r, any_name(), "reason");
                    } else if (r) {
                        db.lift_ban(*r, Regular);
                    }
                    break;
                case 11:
                    if (r && !r->nicks().empty()) db.set_main_nick(*r, nick_of(*r));
                    break;
                case 12:
                    if (r) db.set_status(*r, static_cast<int>(pick(5)));
                    break;
                case 13:
                    if (pick(100) == 0) {
                        db.clear();
                    } else if (pick(10) == 0) {
                        UserDatabase copy = db;
                        // Copying the store and moving the copy back must rebuild an index of the
                        // same size.
                        db = std::move(copy);
                    } else if (r && !r->nicks().empty()) {
                        // A touch with the record's own time changes only which nick is at the
                        // head.
                        db.touch_user(*r, nick_of(*r), r->last_seen);
                    }
                    break;
            }
            // Checked after every step, so a stale or missing entry is caught at the edit that
            // made it.
            ASSERT_EQ(db.index_entries(), entries_by_walk(db))
                << "seed " << seed << " step " << step;
        }
    }
}

}  // namespace
}  // namespace channelbot
