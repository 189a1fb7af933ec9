// A stop signal ends the bot at the next safe point: no further line goes
// out, the pass's changes are saved, and the driver returns at once.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <string>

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

}  // namespace
}  // namespace channelbot::testing
