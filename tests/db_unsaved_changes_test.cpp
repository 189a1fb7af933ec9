// What the disk has not taken: the database.txt lines of the records
// changed since the last save that worked, and the mail.txt text of a
// queue whose save fails, for a stop that cannot save to show.

#include <gtest/gtest.h>

#include <string>

#include "base/log.h"
#include "db/mail_box.h"
#include "db/user_store.h"
#include "support/fakes.h"

namespace channelbot {
namespace {

using testing::FakeServices;
using testing::MemoryFileSystem;
using Step = MemoryFileSystem::Step;

constexpr const char* kAlice = "R [01BEBB4A EA8C7480] *alice\n";
constexpr const char* kBob = "G [01BEBB4A EA8C7480] *bob bob_afk\n";
constexpr const char* kCarl = "B [01BEBB4A EA8C7480] *carl &Op flooding\n";
constexpr const char* kDora = "G [01BEBB4A EA8C7480] *dora\n";

struct Stores {
    FakeServices fakes;
    Log log{fakes.console, fakes.files, fakes.clock};
    UserStore store{fakes.files, log, fakes.clock};
    MailBox mail{fakes.files, log, fakes.clock};

    Stores() {
        fakes.files.files[kDatabaseFile] = std::string(kAlice) + kBob + kCarl + kDora;
        EXPECT_EQ(store.load(), LoadResult::loaded);
        EXPECT_EQ(mail.load(), LoadResult::loaded);
    }
    UserDatabase& users() { return store.users(); }
    const UserRecord& user(std::string_view nick) { return *users().find_user(nick); }
};

TEST(DbUnsavedChanges, NothingIsUnsavedRightAfterALoad) {
    Stores s;
    EXPECT_EQ(s.store.unsaved_record_lines(), "");
    EXPECT_EQ(s.mail.unsaved_mail_lines(), "");
}

TEST(DbUnsavedChanges, TheLinesHoldExactlyTheRecordsChangedSinceTheLastSaveThatWorked) {
    Stores s;
    // Changed before the failed save: still not on disk.
    s.users().lift_ban(s.user("carl"), Guest);
    s.fakes.files.failing_steps = {Step::write};
    EXPECT_FALSE(s.store.save());
    s.fakes.clock.advance_seconds(60);
    // Changed after it: a sighting, a ban, a newcomer, a removal.
    s.users().touch_user(s.user("bob"), "bob_afk", s.fakes.clock.now_ticks());
    s.users().ban(s.user("dora"), "Op", "spam");
    s.users().add_new("erin", Guest, s.fakes.clock.now_ticks());
    s.users().remove(s.user("alice"));

    // In list order, each line as the file would hold it; alice is gone
    // and cannot be listed, and no unchanged record is.
    EXPECT_EQ(s.store.unsaved_record_lines(),
              "G [01BF53EB 49308600] *erin\n"
              "G [01BF53EB 49308600] bob_afk *bob\n"
              "G [01BEBB4A EA8C7480] *carl\n"
              "B [01BEBB4A EA8C7480] *dora &Op spam\n");

    s.fakes.files.failing_steps.clear();
    EXPECT_TRUE(s.store.save());
    EXPECT_EQ(s.store.unsaved_record_lines(), "");
    s.users().set_status(s.user("carl"), Regular);
    EXPECT_EQ(s.store.unsaved_record_lines(), "R [01BEBB4A EA8C7480] *carl\n");
}

// A record the file holds that has gone since leaves a line in the file
// that a restore by hand must take out: each is named, a merge with the
// record its nicks went to. A record made and gone again since is no line
// of the file, and is not named.
TEST(DbUnsavedChanges, RecordsRemovedOrMergedSinceTheLastSaveAreNamed) {
    Stores s;
    s.users().remove(s.user("carl"));
    s.users().merge_records(s.user("bob"), s.user("dora"));
    const UserRecord& erin = s.users().add_new("erin", Guest, s.fakes.clock.now_ticks());
    s.users().remove(erin);
    const UserRecord& fred = s.users().add_new("fred", Guest, s.fakes.clock.now_ticks());
    // A nick moved to another record, which leaves its own without nicks.
    EXPECT_FALSE(s.users().move_nick(s.user("alice"), fred, "alice"));
    EXPECT_EQ(s.store.gone_record_lines(),
              "removed: carl\n"
              "merged into dora: bob bob_afk\n"
              "merged into fred: alice\n");
    // The lines to put in place hold where the nicks went.
    EXPECT_EQ(s.store.unsaved_record_lines(),
              "G [01BF53EB 256D4000] alice *fred\n"
              "G [01BEBB4A EA8C7480] bob_afk bob *dora\n");

    const UserDatabase copy = s.users();
    EXPECT_EQ(copy.gone_since_saved().size(), 3u);
    // Once saved, the file holds none of them.
    EXPECT_TRUE(s.store.save());
    EXPECT_EQ(s.store.gone_record_lines(), "");
    s.users().remove(s.user("dora"));
    EXPECT_EQ(s.store.gone_record_lines(), "removed: dora bob_afk bob\n");
}

// AUTOPURGE's removals are removals like any other.
TEST(DbUnsavedChanges, PurgedGuestsAreNamed) {
    Stores s;
    s.fakes.clock.advance_seconds(400 * 86400);
    s.users().touch_user(s.user("dora"), "dora", s.fakes.clock.now_ticks());
    EXPECT_EQ(s.users().remove_guests_unseen_for(30 * 86400, s.fakes.clock.now_ticks()), 1u);
    EXPECT_EQ(s.store.gone_record_lines(), "removed: bob bob_afk\n");
}

TEST(DbUnsavedChanges, CopiesAndMovesOfTheRecordsKeepWhatChanged) {
    Stores s;
    s.users().set_account(s.user("bob"), 42);
    const UserDatabase copy = s.users();
    UserDatabase moved = copy;
    const UserDatabase taken = std::move(moved);
    for (const UserDatabase* db : {&copy, &taken}) {
        for (const UserRecord& r : db->records()) {
            EXPECT_EQ(db->changed_since_saved(r), r.main_nick() == "bob") << r.main_nick();
        }
    }
    // A record of another store is no record of this one.
    EXPECT_FALSE(s.users().changed_since_saved(*copy.find_user("bob")));
}

TEST(DbUnsavedChanges, TheMailTextIsTheWholeQueueWhileItsSaveFails) {
    Stores s;
    s.fakes.files.files[kMailFile] = "[01BEBBC6 89A28200] Zed alice read the rules\n";
    ASSERT_EQ(s.mail.load(), LoadResult::loaded);
    s.fakes.files.failing_steps = {Step::create};
    s.fakes.clock.now = 1;
    s.mail.queue("bob", "carl", "see you at eight");
    EXPECT_FALSE(s.mail.save());
    EXPECT_EQ(s.mail.unsaved_mail_lines(),
              "[00000000 00000001] bob carl see you at eight\n"
              "[01BEBBC6 89A28200] Zed alice read the rules\n");

    s.fakes.files.failing_steps.clear();
    EXPECT_TRUE(s.mail.save());
    EXPECT_EQ(s.mail.unsaved_mail_lines(), "");
}

}  // namespace
}  // namespace channelbot
