// A stop signal ends the bot at the next safe point: no further line goes
// out, the pass's changes are saved, and the driver returns at once.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include "db/file_keeping.h"
#include "support/test_helpers.h"
#include "support/text_count.h"
#include "support/wired_bot.h"

namespace channelbot::testing {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(StopSignal, ASignalDuringABurstOfWhoisQuestionsKeepsEveryJoinHandled) {
    BotHarness h;
    h.enter_home_channel();
    std::string burst;
    for (int i = 0; i < 10; ++i) burst += "1002 JOIN j" + std::to_string(i) + " 0000 [STAR]\r\n";
    FakeNetwork::Connection& c = *h.fakes.network.connections.back();
    c.incoming.push_back(burst);
    // SIGTERM arrives while the third question is on its way.
    h.fakes.network.on_send = [&](std::string_view piece) {
        if (piece == "/whois j2\r\n") h.fakes.stop.signal = SIGTERM;
    };
    h.run_session();
    EXPECT_EQ(h.parts->client.stopping(), SIGTERM);
    const std::string sent = h.take_sent();
    EXPECT_EQ(count_of(sent, "/whois "), 3u) << "no line after the signal\n" << sent;
    // The whole receive is one turn: every join in it was handled and its
    // record saved before the first question went out.
    const std::string database = h.database_file();
    for (int i = 0; i < 10; ++i) {
        const std::string joined = "*j" + std::to_string(i);
        EXPECT_NE(database.find(joined), std::string::npos) << joined << "\n" << database;
    }

    h.take_console();
    h.bot->finish_after_stop("SIGTERM");
    EXPECT_EQ(h.take_console(), "Stopping on SIGTERM\n");
}

TEST(StopSignal, ASignalEndsThePausesBetweenConnectionAttempts) {
    FakeServices fakes;
    fakes.network.hosts["nowhere"].accepts = false;
    int attempts = 0;
    // The third failed attempt's pause is cut short by the signal.
    struct CountingSleeper : Sleeper {
        int* attempts;
        FakeStopSignal* stop;
        void sleep_ms(std::uint32_t) override {
            if (++*attempts == 3) stop->signal = SIGINT;
        }
    } sleeper;
    sleeper.attempts = &attempts;
    sleeper.stop = &fakes.stop;
    WiredBot patient(Services{fakes.clock, sleeper, fakes.console, fakes.network, fakes.files,
                              fakes.stop, fakes.reload, fakes.notifier});
    patient.bot.apply_config(
        parse_config("SERVER nowhere\nNAME Bot\nPASS pw\nCHAN Lobby\n").config);
    EXPECT_EQ(patient.bot.run(), 128 + SIGINT);
    EXPECT_EQ(attempts, 3);
}

TEST(StopSignal, ADiskThatRefusesEveryTryLeavesTheChangesOnTheConsole) {
    BotHarness h;
    h.add_record("g0", Guest);
    h.add_record("g1", Guest);
    h.parts->users().set_status(*h.parts->users().find_user("g0"), Regular);
    h.parts->mail.queue("g1", "g0", "see you at nine");
    h.fakes.files.failing_steps = {MemoryFileSystem::Step::write};
    h.take_console();
    h.fakes.sleeper.pauses.clear();
    h.bot->finish_after_stop("SIGINT");
    const std::string console = h.take_console();
    EXPECT_EQ(h.fakes.sleeper.pauses, (std::vector<std::uint32_t>(4, 1000)))
        << "four more tries, a second apart";
    EXPECT_THAT(console, StartsWith("Stopping on SIGINT\nCouldn't write database file!!\n"
                                    "Couldn't write mail file!!\n"));
    // Only the changed record, then the whole queue, each after how to put
    // it back.
    std::string g0;
    append_record_line(g0, *h.parts->users().find_user("g0"));
    EXPECT_THAT(console,
                EndsWith("Changes the disk refused are lost with this stop!!\n"
                         "To restore the records, stop the bot and put each of these database.txt "
                         "lines in place of the line that holds its nicks (at the top where none "
                         "does):\n" +
                         g0 +
                         "To restore the botmail, stop the bot and make these lines the whole of "
                         "mail.txt:\n" +
                         format_mail(h.parts->mail.items())));
    EXPECT_EQ(count_of(console, "*g1"), 0u) << "an unchanged record is not shown";
}

// What the disk refused at a stop is shown, and nothing else: a botmail
// heading with no line under it would tell an operator to empty mail.txt,
// and a records heading, to look for records that are safe on disk.
TEST(StopSignal, AStopShowsOnlyWhatTheDiskRefused) {
    const std::string records_heading =
        "To restore the records, stop the bot and put each of these database.txt lines in place "
        "of the line that holds its nicks (at the top where none does):\n";
    const std::string mail_heading =
        "To restore the botmail, stop the bot and make these lines the whole of mail.txt:\n";
    struct Case {
        const char* label;
        const char* refused;  // every write of this file fails
        bool records_changed;
        bool mail_changed;
    };
    const Case cases[] = {
        {"records changed and refused, the botmail as stored", kDatabaseTempFile, true, false},
        {"botmail changed and refused, the records as stored", kMailTempFile, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        BotHarness h;
        h.add_record("g0", Guest);
        h.add_record("g1", Guest);
        h.parts->mail.queue("g1", "g0", "stored before");
        h.bot->on_pass_end();
        ASSERT_NE(h.mail_file(), "");
        if (c.records_changed)
            h.parts->users().set_status(*h.parts->users().find_user("g0"), Regular);
        if (c.mail_changed) h.parts->mail.queue("g0", "g1", "not stored");
        h.fakes.files.failing_steps = {MemoryFileSystem::Step::write};
        h.fakes.files.fail_only_for = c.refused;
        h.take_console();
        h.bot->finish_after_stop("SIGTERM");

        std::string lost = "Changes the disk refused are lost with this stop!!\n";
        if (c.records_changed) {
            lost += records_heading;
            append_record_line(lost, *h.parts->users().find_user("g0"));
        }
        if (c.mail_changed) lost += mail_heading + format_mail(h.parts->mail.items());
        const std::string console = h.take_console();
        EXPECT_THAT(console, StartsWith("Stopping on SIGTERM\n"));
        EXPECT_THAT(console, EndsWith(lost));
        EXPECT_EQ(count_of(console, "To restore"), 1u) << console;
    }
}

// SIGTERM while a connect waits on an address that never answers ends the
// attempt there: no failure of the server's is logged, and neither the
// host's other address nor the next entry is tried.
TEST(StopSignal, ASignalEndsAConnectToAnAddressThatNeverAnswers) {
    FakeServices fakes;
    FakeNetwork::Host& silent = fakes.network.hosts["silent"];
    silent.answers = false;
    silent.families = {NetAddress::Family::ipv6, NetAddress::Family::ipv4};
    fakes.network.hosts["spare"].close_after_script = false;
    fakes.network.on_connect_wait = [&] { fakes.stop.signal = SIGTERM; };
    BotParts parts(fakes.services());
    ChannelBot bot(fakes.services(), parts);
    bot.apply_config(parse_config("SERVER silent spare\nNAME Bot\nPASS pw\nCHAN Lobby\n").config);
    EXPECT_EQ(bot.run(), 128 + SIGTERM);
    bot.finish_after_stop("SIGTERM");
    EXPECT_EQ(fakes.network.attempts, (std::vector<std::string>{"silent"}));
    EXPECT_EQ(fakes.console.output, "Connecting to silent...\nStopping on SIGTERM\n");
}

TEST(StopSignal, ADiskThatTakesALaterTryLosesNothing) {
    BotHarness h;
    h.add_record("g0", Guest);
    h.parts->users().set_status(*h.parts->users().find_user("g0"), Regular);
    h.fakes.files.failing_steps = {MemoryFileSystem::Step::write};
    // Room again after the second try.
    h.fakes.sleeper.on_sleep = [&](std::uint32_t) {
        if (h.fakes.sleeper.pauses.size() == 2) h.fakes.files.failing_steps.clear();
    };
    h.take_console();
    h.bot->finish_after_stop("SIGTERM");
    const std::string console = h.take_console();
    EXPECT_EQ(count_of(console, "lost"), 0u) << console;
    EXPECT_THAT(console, HasSubstr("Database saved again"));
    expect_database_current(h);
}

// What the disk refused to a stop is kept whole where another disk may take
// it, byte for byte (a botmail in cp1252 keeps its 0x80), and the console
// says where and how to put it back; the record lines for the reader name
// what was removed or merged since the last save that worked.
TEST(StopSignal, TheWholeFilesTheDiskRefusedAreKeptElsewhere) {
    struct Case {
        const char* label;
        std::optional<std::string> temporary;  // TMPDIR
        std::optional<std::string> log_file;   // LOGFILE
        bool temporary_refuses;
        std::string folder;  // where the files are kept; empty: nowhere
    } cases[] = {
        {"the temporary folder", "/tmp", std::nullopt, false, "/tmp/"},
        {"the log file's folder when the temporary one refuses", "/tmp", "/var/log/bot/bot.log",
         true, "/var/log/bot/"},
        {"the log file's folder without a temporary one", std::nullopt, "logs/bot.log", false,
         "./logs/"},
        {"nowhere to try", std::nullopt, std::nullopt, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        BotHarness h(std::string(BotHarness::kDefaultConfig) +
                     (c.log_file ? "LOGFILE " + *c.log_file + "\n" : std::string()));
        h.fakes.files.temp_folder = c.temporary;
        h.add_record("alice", Regular);
        h.add_record("bob", Guest);
        h.add_record("carl", Guest);
        h.add_record("dora", Guest);
        ASSERT_TRUE(h.parts->store.save());
        h.parts->users().merge_records(*h.parts->users().find_user("bob"),
                                       *h.parts->users().find_user("alice"));
        h.parts->users().remove(*h.parts->users().find_user("carl"));
        h.parts->mail.queue("dora", "alice", "the price is 5\x80");
        // Every save of a data file fails at its rename; the copies
        // elsewhere are new files, never renamed.
        h.fakes.files.failing_steps = {MemoryFileSystem::Step::rename};
        if (c.temporary_refuses) h.fakes.files.read_only_folders = {"/tmp"};
        const std::string database = [&] {
            std::string text;
            (void)write_database(h.parts->users(), [&text](std::string_view piece) {
                text.append(piece);
                return true;
            });
            return text;
        }();
        const std::string mail = format_mail(h.parts->mail.items());
        h.take_console();
        h.bot->finish_after_stop("SIGTERM");
        const std::string console = h.take_console();

        std::string alice;
        append_record_line(alice, *h.parts->users().find_user("alice"));
        const std::string restore_lines =
            "To restore the records, stop the bot and put each of these database.txt lines in "
            "place of the line that holds its nicks (at the top where none does):\n" +
            alice +
            "Take out of database.txt the line that holds the nicks of each of these records, "
            "removed or merged into another since:\n"
            "merged into alice: bob\n"
            "removed: carl\n"
            "To restore the botmail, stop the bot and make these lines the whole of mail.txt:\n"
            "[01BF53EB 256D4000] dora alice the price is 5\\x80\n";
        if (c.folder.empty()) {
            EXPECT_THAT(console, EndsWith("Changes the disk refused are lost with this stop!!\n" +
                                          restore_lines));
            continue;
        }
        // Named by when the stop gave up: after four more tries.
        const std::string stamp = utc_time_stamp(h.fakes.clock.now_ticks());
        ASSERT_EQ(stamp, "20000101-000004");
        const std::string kept_database = c.folder + "channelbot-database-" + stamp + ".txt";
        const std::string kept_mail = c.folder + "channelbot-mail-" + stamp + ".txt";
        EXPECT_EQ(h.fakes.files.files[kept_database], database);
        EXPECT_EQ(h.fakes.files.files[kept_mail], mail);
        EXPECT_NE(mail.find("5\x80\n"), std::string::npos) << "the raw byte";
        EXPECT_THAT(console,
                    EndsWith("Changes the disk refused are lost with this stop!!\n"
                             "The whole database.txt the disk refused is in " +
                             kept_database + "; to put it back, stop the bot and run: cp '" +
                             kept_database +
                             "' './database.txt'\n"
                             "The whole mail.txt the disk refused is in " +
                             kept_mail + "; to put it back, stop the bot and run: cp '" +
                             kept_mail + "' './mail.txt'\n" + restore_lines));
        // Durable like the data files: synced, and its folder entry too.
        EXPECT_NE(std::find(h.fakes.files.operations.begin(), h.fakes.files.operations.end(),
                            "syncdir " + kept_database),
                  h.fakes.files.operations.end());
    }
}

}  // namespace
}  // namespace channelbot::testing
