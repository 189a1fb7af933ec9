// A stop signal ends the bot at the next safe point: no further line goes
// out, the pass's changes are saved, and the driver returns at once.

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "support/test_helpers.h"
#include "support/text_count.h"

namespace channelbot::testing {
namespace {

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

TEST(StopSignal, AChangeTheDiskRefusesIsNamedAsLostWhenStopping) {
    BotHarness h;
    h.add_record("g0", Guest);
    h.bot->users().set_status(*h.bot->users().find_user("g0"), Regular);
    h.fakes.files.failing_steps = {MemoryFileSystem::Step::write};
    h.take_console();
    h.bot->finish_after_stop("SIGINT");
    EXPECT_EQ(h.take_console(),
              "Stopping on SIGINT\nCouldn't write database file!!\n"
              "Changes the disk refused are lost with this stop!!\n");
}

}  // namespace
}  // namespace channelbot::testing
