// No line that may tell of a change reaches the server before the change is
// on disk, and a change the disk refuses is neither forgotten nor passed off
// as stored.

#include <gtest/gtest.h>

#include <algorithm>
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
        h.parts->users().ban(evil, "Zed", "flooding");
        h.parts->store.count_as_stored();
    };
    const auto guest_with_account = [](BotHarness& h) {
        h.parts->users().set_account(h.add_record("oldbob", Guest), 55);
        h.parts->store.count_as_stored();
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
        h.bot->on_pass_end();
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
        h.parts->store.save();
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
    // A command that changes nothing and tells only of what is on disk gets
    // no notice; one that tells of a record the disk has not taken does.
    EXPECT_EQ(whisper(h, "Olga", "seen g4").find("Not saved"), std::string::npos);
    const std::string about_g2 = whisper(h, "Olga", "seen g2");
    EXPECT_EQ(about_g2.substr(about_g2.size() - not_saved.size()), not_saved) << about_g2;

    // The ticks keep trying; one line a run of failures, not one a try.
    for (int i = 0; i < 5; ++i) h.tick();
    const std::string console = h.take_console();
    EXPECT_EQ(count_of(console, "Couldn't write database file!!\n"), 1u) << console;
    EXPECT_EQ(count_of(console, "Couldn't write mail file!!\n"), 1u) << console;
    EXPECT_EQ(h.parts->users().find_user("g1")->status, Banned) << "nothing dropped in memory";

    // Space returns: the next tick stores both without another command.
    d.space_returns();
    h.tick();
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
    const auto tries = [&] {
        const std::string create = std::string("create ") + kDatabaseTempFile;
        return std::count(h.fakes.files.operations.begin(), h.fakes.files.operations.end(), create);
    };
    // A pass of three answers, two of which tell of sightings, is one commit:
    // one try at the disk, not one a line.
    h.pass({"1004 WHISPER Olga 0000 \"ban g1\"", "1004 WHISPER Olga 0000 \"seen g2\"",
            "1004 WHISPER Olga 0000 \"seen g3\""});
    EXPECT_EQ(tries(), 1);
    // The next pass tries again.
    h.tick();
    EXPECT_EQ(tries(), 2);
}

TEST(ReportedChanges, NeitherAReloadNorAShutdownDropsWhatTheDiskRefused) {
    FullDisk d;
    BotHarness& h = d.h;
    whisper(h, "Olga", "ban g1");
    h.fakes.files.files[kDatabaseFile] = "M [01BF53EB 256D4000] *Mark\n";
    EXPECT_EQ(whisper(h, "Mark", "reload"),
              "/m Mark Couldn't save the database first; kept the records in memory\r\n");
    EXPECT_EQ(h.parts->users().find_user("g1")->status, Banned);

    EXPECT_EQ(whisper(h, "Mark", "shutdown"), "/m Mark " + std::string(kNotSavedYet));
    EXPECT_FALSE(h.parts->exit.requested());

    d.space_returns();
    EXPECT_EQ(whisper(h, "Mark", "shutdown"), "");
    EXPECT_EQ(h.parts->exit.requested(), 0);
    EXPECT_NE(h.database_file().find("*g1 &Olga"), std::string::npos);
}

TEST(ReportedChanges, AStartUpSaveTheDiskRefusesIsTriedAgain) {
    BotHarness h(kConfig);
    h.fakes.files.files[kDatabaseFile] = "G [01BF53EB 256D4000] *g0\n";
    ASSERT_EQ(h.parts->store.load(), LoadResult::loaded);
    h.parts->users().set_status(*h.parts->users().find_user("g0"), Regular);
    h.fakes.files.failing_steps = {MemoryFileSystem::Step::create};
    EXPECT_FALSE(h.parts->store.save());
    EXPECT_TRUE(h.parts->store.changed());
    h.fakes.files.failing_steps.clear();
    h.bot->on_pass_end();
    EXPECT_FALSE(h.parts->store.changed());
    EXPECT_EQ(h.database_file(), "R [01BF53EB 256D4000] *g0\n");
}

}  // namespace
}  // namespace channelbot::testing

namespace channelbot::testing {
namespace {

// The one place that decides what a turn's lines do when the disk refuses
// its changes: a ban goes out all the same, and every line that tells of a
// change (the answer excepted, which is followed by its notice) goes out
// marked so in the log; a question to the server is no such line.
TEST(ReportedChanges, LinesOfARefusedTurnAreMarkedInTheLog) {
    struct Case {
        const char* label;
        std::string line;
        std::string sent;
        std::vector<std::string> marked;    // shown with the mark
        std::vector<std::string> unmarked;  // shown without it
    };
    constexpr std::string_view kMark = " [not saved yet: the disk refused it]";
    const Case cases[] = {
        {"a ban and its answer",
         "1004 WHISPER Olga 0000 \"ban g1 go\"",
         "/ban g1 Olga banned g1: go\r\n/m Olga Banned g1\r\n/m Olga " + std::string(kNotSavedYet),
         {"/ban g1 Olga banned g1: go"},
         {"/m Olga Banned g1\r\n"}},
        {"a newcomer's greeting and the question about them",
         "1002 JOIN newbie 0000 [STAR]",
         "/whois newbie\r\nWelcome newbie\r\n",
         {"Welcome newbie"},
         {"/whois newbie\r\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FullDisk d;
        BotHarness& h = d.h;
        h.take_console();
        h.line(c.line);
        EXPECT_EQ(h.take_sent(), c.sent) << "the server gets the lines as they are";
        const std::string console = h.take_console();
        for (const std::string& m : c.marked) {
            EXPECT_NE(console.find(m + std::string(kMark) + "\r\n"), std::string::npos) << m << "\n"
                                                                                        << console;
        }
        for (const std::string& u : c.unmarked) {
            EXPECT_NE(console.find(u), std::string::npos) << u << "\n" << console;
        }
        EXPECT_EQ(count_of(console, kMark), c.marked.size()) << console;
    }
}

TEST(ReportedChanges, ATurnThatChangedNothingIsNotMarkedWhileAnEarlierChangeWaits) {
    FullDisk d;
    BotHarness& h = d.h;
    whisper(h, "Olga", "ban g1");
    h.take_console();
    // g2 is known and changes only by a sighting, which may wait.
    h.line("1002 JOIN g2 0000 [STAR]");
    EXPECT_EQ(h.take_sent(), "Hello g2\r\n/whois g2\r\n");
    EXPECT_EQ(h.take_console().find("not saved yet"), std::string::npos);
}

}  // namespace
}  // namespace channelbot::testing
