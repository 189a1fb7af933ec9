// A stop signal ends the bot at the next safe point: no further line goes
// out, the pass's changes are saved, and the driver returns at once.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "support/test_helpers.h"
#include "support/text_count.h"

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
    EXPECT_EQ(h.bot->client().stopping(), SIGTERM);
    const std::string sent = h.take_sent();
    EXPECT_EQ(count_of(sent, "/whois "), 3u) << "no line after the signal\n" << sent;
    const std::string database = h.database_file();
    for (const char* joined : {"*j0", "*j1", "*j2"})
        EXPECT_NE(database.find(joined), std::string::npos) << joined << "\n" << database;
    EXPECT_EQ(database.find("*j3"), std::string::npos) << "not handled, not recorded";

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
    ChannelBot patient(Services{fakes.clock, sleeper, fakes.console, fakes.network, fakes.files,
                                fakes.stop, fakes.reload, fakes.notifier});
    patient.apply_config(parse_config("SERVER nowhere\nNAME Bot\nPASS pw\nCHAN Lobby\n").config);
    EXPECT_EQ(patient.run(), 128 + SIGINT);
    EXPECT_EQ(attempts, 3);
}

TEST(StopSignal, ADiskThatRefusesEveryTryLeavesTheChangesOnTheConsole) {
    BotHarness h;
    h.add_record("g0", Guest);
    h.add_record("g1", Guest);
    h.bot->users().set_status(*h.bot->users().find_user("g0"), Regular);
    h.bot->mail().queue("g1", "g0", "see you at nine");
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
    append_record_line(g0, *h.bot->users().find_user("g0"));
    EXPECT_THAT(console,
                EndsWith("Changes the disk refused are lost with this stop!!\n"
                         "To restore the records, stop the bot and put each of these database.txt "
                         "lines in place of the line that holds its nicks (at the top where none "
                         "does):\n" +
                         g0 +
                         "To restore the botmail, stop the bot and make these lines the whole of "
                         "mail.txt:\n" +
                         format_mail(h.bot->mail().items())));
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
        h.bot->mail().queue("g1", "g0", "stored before");
        h.bot->on_pass_end();
        ASSERT_NE(h.mail_file(), "");
        if (c.records_changed) h.bot->users().set_status(*h.bot->users().find_user("g0"), Regular);
        if (c.mail_changed) h.bot->mail().queue("g0", "g1", "not stored");
        h.fakes.files.failing_steps = {MemoryFileSystem::Step::write};
        h.fakes.files.fail_only_for = c.refused;
        h.take_console();
        h.bot->finish_after_stop("SIGTERM");

        std::string lost = "Changes the disk refused are lost with this stop!!\n";
        if (c.records_changed) {
            lost += records_heading;
            append_record_line(lost, *h.bot->users().find_user("g0"));
        }
        if (c.mail_changed) lost += mail_heading + format_mail(h.bot->mail().items());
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
    ChannelBot bot(fakes.services());
    bot.apply_config(parse_config("SERVER silent spare\nNAME Bot\nPASS pw\nCHAN Lobby\n").config);
    EXPECT_EQ(bot.run(), 128 + SIGTERM);
    bot.finish_after_stop("SIGTERM");
    EXPECT_EQ(fakes.network.attempts, (std::vector<std::string>{"silent"}));
    EXPECT_EQ(fakes.console.output, "Connecting to silent...\nStopping on SIGTERM\n");
}

TEST(StopSignal, ADiskThatTakesALaterTryLosesNothing) {
    BotHarness h;
    h.add_record("g0", Guest);
    h.bot->users().set_status(*h.bot->users().find_user("g0"), Regular);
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

}  // namespace
}  // namespace channelbot::testing
