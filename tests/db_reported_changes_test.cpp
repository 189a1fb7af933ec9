// No line that may tell of a change reaches the server before the change is
// on disk, and a change the disk refuses is neither forgotten nor passed off
// as stored.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "commands/command_texts.h"
#include "support/test_helpers.h"
#include "support/text_count.h"

namespace channelbot::testing {
namespace {

constexpr std::string_view kConfig =
    "SERVER sim\nNAME Bot\nPASS secret\nCHAN Lobby\n"
    "TGREET Welcome %name\nGUESTMSG Hello %name\n";

// A bot in its home channel with operator rights; the Master Mark, the
// Operator Olga and the Guests g0..g4 on record (as if read from the file);
// Mark and Olga present.
void set_up(BotHarness& h) {
    h.add_record("Mark", Master);
    h.add_record("Olga", Operator);
    for (int i = 0; i < 5; ++i) h.add_record("g" + std::to_string(i), Guest);
    h.enter_home_channel();
    h.give_bot_ops();
    h.list_user("Mark", 0, "CHAT");
    h.list_user("Olga", 0, "CHAT");
    h.take_sent();
    h.take_console();
}

enum class File { database, mail };

TEST(ReportedChanges, EveryLineThatMayReportAChangeFindsItOnDisk) {
    struct Case {
        const char* label;
        std::function<void(BotHarness&)> setup;  // more records, as if read from the file
        std::vector<std::string> lines;
        std::string reporting_line;  // the start of the line that must find the change saved
        File file;
        std::vector<std::string> present;  // in the file by then
        std::vector<std::string> absent;   // gone from it by then
    };
    const auto banned_evil = [](BotHarness& h) {
        const UserRecord& evil = h.add_record("evil", Guest);
        h.bot->users().ban(evil, "Zed", "flooding");
        h.bot->store().count_as_stored();
    };
    const auto guest_with_account = [](BotHarness& h) {
        h.bot->users().set_account(h.add_record("oldbob", Guest), 55);
        h.bot->store().count_as_stored();
    };
    const Case cases[] = {
        {"the newcomer greeting",
         nullptr,
         {"1002 JOIN newbie 0000 [CHAT]"},
         "Welcome newbie",
         File::database,
         {"*newbie"},
         {}},
        {"the unban of a promoted Banned record",
         banned_evil,
         {"1004 WHISPER Mark 0000 \"promote evil\""},
         "/unban evil",
         File::database,
         {"G [01BF53EB 2692FB50] *evil"},
         {"flooding"}},
        {"the greeting of a first account",
         nullptr,
         {"1018 INFO \"g0 is logged on from account #77\""},
         "Hello g0",
         File::database,
         {"#77 *g0"},
         {}},
        {"the greeting of a merge",
         guest_with_account,
         {"1002 JOIN newbie 0000 [CHAT]", "1018 INFO \"newbie is logged on from account #55\""},
         "[newbie] Hello oldbob",
         File::database,
         {"#55 newbie *oldbob"},
         {"*newbie"}},
        {"a ban line",
         nullptr,
         {"1004 WHISPER Olga 0000 \"ban g1 go away\""},
         "/ban g1",
         File::database,
         {"B [01BF53EB 256D4000] *g1 &Olga go away"},
         {}},
        {"an unban line",
         banned_evil,
         {"1004 WHISPER Olga 0000 \"unban evil\""},
         "/unban evil",
         File::database,
         {"G [01BF53EB 2692FB50] *evil"},
         {"flooding"}},
        {"the answer to a promotion",
         nullptr,
         {"1004 WHISPER Mark 0000 \"promote g2\""},
         "/m Mark Promoted g2",
         File::database,
         {"R [01BF53EB 256D4000] *g2"},
         {}},
        {"the ban line of a Guest demoted",
         nullptr,
         {"1004 WHISPER Mark 0000 \"demote g3\""},
         "/ban g3",
         File::database,
         {"B [01BF53EB 256D4000] *g3 &Mark"},
         {}},
        {"the answer to iam",
         [](BotHarness& h) {
             h.add_record("carl", Guest, {"carl_old"});
             h.list_user("carl");
         },
         {"1004 WHISPER carl 0000 \"iam carl_old\""},
         "/m carl Changed name to carl_old",
         File::database,
         {"carl *carl_old"},
         {}},
        {"the answer to killuser",
         nullptr,
         {"1004 WHISPER Olga 0000 \"killuser g4\""},
         "/m Olga Killed g4",
         File::database,
         {},
         {"*g4"}},
        {"the answer to a botmail queued",
         nullptr,
         {"1004 WHISPER Mark 0000 \"mail g0 see you\""},
         "/m Mark Botmail queued",
         File::mail,
         {"Mark g0 see you"},
         {}},
        {"the delivery of a botmail queued in the same pass",
         nullptr,
         {"1005 TALK Mark 0000 \"!mail g0 see you\"", "1002 JOIN g0 0000 [CHAT]"},
         "/m g0 Botmail from Mark",
         File::mail,
         {"Mark g0 see you"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        BotHarness h(kConfig);
        set_up(h);
        if (c.setup) c.setup(h);
        const FileWhenSent recorder(h, c.file == File::database ? kDatabaseFile : kMailFile);
        for (const std::string& l : c.lines) h.handle(l);
        const std::optional<std::string> reported = recorder.when(c.reporting_line);
        ASSERT_TRUE(reported) << recorder.sent();
        const std::string& file_when_reported = *reported;
        for (const std::string& p : c.present)
            EXPECT_NE(file_when_reported.find(p), std::string::npos) << p << "\n"
                                                                     << file_when_reported;
        for (const std::string& a : c.absent)
            EXPECT_EQ(file_when_reported.find(a), std::string::npos) << a << "\n"
                                                                     << file_when_reported;
    }
}

// The disk refuses every write until `space_returns()`.
struct FullDisk {
    BotHarness h{kConfig};
    FullDisk() {
        set_up(h);
        h.bot->store().save();
        h.fakes.files.failing_steps = {MemoryFileSystem::Step::write};
        h.fakes.files.operations.clear();
    }
    void space_returns() { h.fakes.files.failing_steps.clear(); }
};

TEST(ReportedChanges, AConfirmedChangeTheDiskRefusedIsToldAndStoredOnceSpaceReturns) {
    FullDisk d;
    BotHarness& h = d.h;
    const std::string not_saved = "/m Olga " + std::string(kNotSavedYet);
    EXPECT_EQ(whisper(h, "Olga", "ban g1 spamming"),
              "/ban g1 Olga banned g1: spamming\r\n/m Olga Banned g1\r\n" + not_saved);
    EXPECT_EQ(whisper(h, "Olga", "mail Mark see you"),
              "/m Olga Botmail queued for delivery\r\n" + not_saved);
    // Spoken, the notice is said where the answer was.
    EXPECT_EQ(talk(h, "Mark", "!promote g2"),
              "Promoted g2 to status Regular\r\n" + std::string(kNotSavedYet));
    // A command that changes nothing gets no notice.
    EXPECT_EQ(whisper(h, "Olga", "seen g2").find("Not saved"), std::string::npos);

    // The ticks keep trying; one line a run of failures, not one a try.
    for (int i = 0; i < 5; ++i) h.bot->on_tick();
    const std::string console = h.take_console();
    EXPECT_EQ(count_of(console, "Couldn't write database file!!\n"), 1u) << console;
    EXPECT_EQ(count_of(console, "Couldn't write mail file!!\n"), 1u) << console;
    EXPECT_EQ(h.bot->users().find_user("g1")->status, Banned) << "nothing dropped in memory";

    // Space returns: the next tick stores both without another command.
    d.space_returns();
    h.bot->on_tick();
    EXPECT_EQ(h.take_console(), "Database saved again\nMail saved again\n");
    EXPECT_NE(h.database_file().find("B [01BF53EB 256D4000] *g1 &Olga spamming"), std::string::npos)
        << h.database_file();
    EXPECT_NE(h.database_file().find("R [01BF53EB 256D4000] *g2"), std::string::npos);
    EXPECT_NE(h.mail_file().find("Olga Mark see you"), std::string::npos);
    EXPECT_EQ(whisper(h, "Olga", "ban g3"),
              "/ban g3 Olga banned g3: You are banned\r\n/m Olga Banned g3\r\n")
        << "no notice once saving works again";
}

TEST(ReportedChanges, AFailingDiskIsNotRewrittenForEveryLine) {
    FullDisk d;
    BotHarness& h = d.h;
    h.handle("1004 WHISPER Olga 0000 \"ban g1\"");
    const std::size_t tries = h.fakes.files.operations.size();
    EXPECT_GT(tries, 0u);
    // Answers that change nothing do not try the same save again; the end
    // of the pass does.
    h.handle("1004 WHISPER Olga 0000 \"seen g2\"");
    h.handle("1004 WHISPER Olga 0000 \"seen g3\"");
    EXPECT_EQ(h.fakes.files.operations.size(), tries);
    h.bot->on_pass_end();
    EXPECT_GT(h.fakes.files.operations.size(), tries);
}

TEST(ReportedChanges, NeitherAReloadNorAShutdownDropsWhatTheDiskRefused) {
    FullDisk d;
    BotHarness& h = d.h;
    whisper(h, "Olga", "ban g1");
    h.fakes.files.files[kDatabaseFile] = "M [01BF53EB 256D4000] *Mark\n";
    EXPECT_EQ(whisper(h, "Mark", "reload"),
              "/m Mark Couldn't save the database first; kept the records in memory\r\n");
    EXPECT_EQ(h.bot->users().find_user("g1")->status, Banned);

    EXPECT_EQ(whisper(h, "Mark", "shutdown"), "/m Mark " + std::string(kNotSavedYet));
    EXPECT_FALSE(h.bot->exit_request().requested());

    d.space_returns();
    EXPECT_EQ(whisper(h, "Mark", "shutdown"), "");
    EXPECT_EQ(h.bot->exit_request().requested(), 0);
    EXPECT_NE(h.database_file().find("*g1 &Olga"), std::string::npos);
}

TEST(ReportedChanges, AStartUpSaveTheDiskRefusesIsTriedAgain) {
    BotHarness h(kConfig);
    h.fakes.files.files[kDatabaseFile] = "G [01BF53EB 256D4000] *g0\n";
    ASSERT_EQ(h.bot->store().load(), LoadResult::loaded);
    h.bot->users().set_status(*h.bot->users().find_user("g0"), Regular);
    h.fakes.files.failing_steps = {MemoryFileSystem::Step::create};
    EXPECT_FALSE(h.bot->store().save());
    EXPECT_TRUE(h.bot->store().changed());
    h.fakes.files.failing_steps.clear();
    h.bot->on_pass_end();
    EXPECT_FALSE(h.bot->store().changed());
    EXPECT_EQ(h.database_file(), "R [01BF53EB 256D4000] *g0\n");
}

}  // namespace
}  // namespace channelbot::testing
