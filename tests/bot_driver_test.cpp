// The driver: connection attempts along the ring with their pauses, the
// safe point before each attempt, the session, and the events handed to the
// components.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "support/test_helpers.h"
#include "support/text_count.h"

namespace channelbot::testing {
namespace {

struct Driven {
    FakeServices fakes;
    BotParts parts{fakes.services()};
    ChannelBot bot{fakes.services(), parts};
    explicit Driven(std::string_view ring) {
        const std::string config =
            "SERVER " + std::string(ring) + "\nNAME Bot\nPASS secret\nCHAN Lobby\n";
        fakes.files.files["config.txt"] = config;
        bot.apply_config(parse_config(config).config);
    }
};

TEST(Driver, ConnectAndLoginRetriesEveryFiveSecondsUntilAServerAnswers) {
    Driven d("down up");
    d.fakes.network.hosts["down"].resolves = false;
    d.fakes.network.hosts["up"].close_after_script = false;
    EXPECT_TRUE(d.bot.connect_and_login());
    EXPECT_EQ(d.fakes.console.output,
              "Connecting to down...\nCouldn't resolve hostname for down\n"
              "Connected to up port 6112 after 2 tries over 5 seconds\n\x03\x04"
              "Bot\r\n");
    ASSERT_GE(d.fakes.sleeper.pauses.size(), 1u);
    EXPECT_EQ(d.fakes.sleeper.pauses[0], 5000u);
    EXPECT_EQ(d.fakes.network.all_sent(), std::string("\x03\x04") + "Bot\r\nsecret\r\n");
}

// A reload asked for meanwhile is done where nothing is half done: before
// a connection attempt, whose settings it may change.
TEST(Driver, AReloadAskedForBetweenAttemptsIsDoneBeforeTheNextAttempt) {
    Driven d("down");
    d.fakes.network.hosts["down"].accepts = false;
    d.fakes.network.hosts["up"].close_after_script = false;
    // During the pause after the failed attempt, the file names another
    // server and a SIGHUP comes.
    d.fakes.sleeper.on_sleep = [&](std::uint32_t) {
        d.fakes.files.files["config.txt"] = "SERVER up\nNAME Bot\nPASS secret\nCHAN Lobby\n";
        d.fakes.reload.pending = true;
    };
    EXPECT_TRUE(d.bot.connect_and_login());
    EXPECT_EQ(d.fakes.network.attempts, (std::vector<std::string>{"down", "up"}));
    const std::string& console = d.fakes.console.output;
    EXPECT_LT(console.find("SIGHUP: reading config.txt again\n"), console.find("Connecting to up"));
}

// A day without a server: an attempt every five seconds, 17,280 of them,
// but the log gets the first in full, a line after a minute, then at
// doubling intervals up to one an hour, and the end of the outage.
TEST(Driver, AnOutageIsLoggedAtGrowingIntervals) {
    Driven d("down");
    FakeNetwork::Host& host = d.fakes.network.hosts["down"];
    host.accepts = false;
    host.close_after_script = false;
    int pauses = 0;
    d.fakes.sleeper.on_sleep = [&](std::uint32_t) {
        if (++pauses == 17280) host.accepts = true;
    };
    EXPECT_TRUE(d.bot.connect_and_login());
    const std::string& console = d.fakes.console.output;
    const std::string refused = "Could not connect to down port 6112: Connection refused";
    EXPECT_EQ(console.rfind("Connecting to down...\n" + refused + "\n" +
                                "Still no server: 13 tries since 00:00 (last: " + refused + ")\n" +
                                "Still no server: 37 tries since 00:00 (last: " + refused + ")\n" +
                                "Still no server: 85 tries since 00:00 (last: " + refused + ")\n",
                            0),
              0u)
        << console;
    // After a minute, 3, 7, 15, 31 and 63, then every hour: 28 in a day.
    EXPECT_EQ(count_of(console, "Still no server: "), 28u);
    // With the first attempt's two lines, the end and the login's: 32.
    EXPECT_EQ(count_of(console, "\n"), 32u);
    EXPECT_NE(console.find("Connected to down port 6112 after 17281 tries over 24 hours\n"),
              std::string::npos);
    // The service manager's status says since when, and which try it is.
    const std::vector<std::string>& told = d.fakes.notifier.messages;
    EXPECT_EQ(std::count(told.begin(), told.end(), "STATUS=Connecting to down port 6112 (try 1)"),
              1);
    EXPECT_NE(std::find(told.begin(), told.end(), "STATUS=No server since 00:00 (try 2)"),
              told.end());
    EXPECT_NE(std::find(told.begin(), told.end(), "STATUS=No server since 00:00 (try 17281)"),
              told.end());
    // The next outage starts afresh.
    d.bot.end_connection();
    host.accepts = false;
    d.fakes.console.output.clear();
    pauses = 0;
    EXPECT_TRUE(d.bot.connect_and_login());
    EXPECT_EQ(count_of(d.fakes.console.output, "Connecting to down...\n"), 1u);
}

// A server that takes every connection and closes it at once is no server:
// each such session is a failed attempt, followed by the pause of one and
// counted in the outage, which the log tells of as of any other. Once a
// session lasts a minute, the outage is over.
TEST(Driver, ASessionTheServerEndsWithinAMinuteIsAFailedAttempt) {
    Driven d("flaky");
    FakeNetwork::Host& host = d.fakes.network.hosts["flaky"];  // accepts, sends nothing, closes
    constexpr int kClosedAtOnce = 1000;
    int reconnect_pauses = 0;
    d.fakes.sleeper.on_sleep = [&](std::uint32_t ms) {
        if (ms != kReconnectPauseMs) return;
        // Mended: the next session stays open.
        if (++reconnect_pauses == kClosedAtOnce) host.close_after_script = false;
    };
    // 70 seconds into the session that stays, the server goes; a second
    // later, in the next session, a stop.
    int idle = 0;
    d.fakes.network.on_idle = [&] {
        if (++idle == 70) d.fakes.network.connections.back()->closed_by_server = true;
        if (idle == 71) d.fakes.stop.signal = SIGTERM;
    };
    EXPECT_EQ(d.bot.run(), 128 + SIGTERM);
    EXPECT_EQ(d.fakes.network.attempts.size(), static_cast<std::size_t>(kClosedAtOnce) + 2);
    EXPECT_EQ(reconnect_pauses, kClosedAtOnce) << "each closed session waited like a failure";

    const std::string& console = d.fakes.console.output;
    // The first session in full, as the first failure of an outage; then
    // nothing of each attempt, the login's echo included.
    const std::string closed =
        "The server closed the connection 3 seconds after connecting to flaky port 6112";
    EXPECT_EQ(console.rfind("Connecting to flaky...\n"
                            "Connected to flaky port 6112\n"
                            "\x03\x04"
                            "Bot\r\n"
                            "The server closed the connection\n"
                            "Still no server: ",
                            0),
              0u)
        << console;
    // The session that lasted, and the attempt after it, are told of again.
    EXPECT_EQ(count_of(console, "\x03\x04"), 2u);
    EXPECT_EQ(count_of(console, "Connecting to "), 2u);
    EXPECT_EQ(count_of(console, "The server closed the connection\n"), 2u);
    // Over two hours and more: the outage's reports at growing intervals.
    const std::size_t reports = count_of(console, "Still no server: ");
    EXPECT_GE(reports, 5u);
    EXPECT_LE(reports, 10u);
    EXPECT_NE(console.find("(last: " + closed + ")\n"), std::string::npos) << console;
    // The session that lasted ends the outage, once it has lasted.
    EXPECT_EQ(count_of(console, "Connected to flaky port 6112 after "), 1u);
    EXPECT_THAT(console, ::testing::HasSubstr(
                             "Connected to flaky port 6112 after 1001 tries over 2 hours\n"));
    EXPECT_LE(count_of(console, "\n") - count_of(console, "/join Lobby\r\n"), 18u);
}

// A session that ends after a minute is no failure: the next attempt comes
// at once and is told of in full.
TEST(Driver, ASessionThatLastedIsNoFailedAttempt) {
    Driven d("alpha");
    FakeNetwork::Host& host = d.fakes.network.hosts["alpha"];
    host.sessions = {{"2010 NAME Bot\r\n"}};
    host.close_after_script = false;
    int idle = 0;
    d.fakes.network.on_idle = [&] {
        // 90 seconds of a quiet session, then the server goes.
        if (++idle == 90) d.fakes.network.connections.back()->closed_by_server = true;
        if (idle == 91) d.fakes.stop.signal = SIGTERM;
    };
    EXPECT_EQ(d.bot.run(), 128 + SIGTERM);
    EXPECT_EQ(d.fakes.network.attempts.size(), 2u);
    EXPECT_FALSE(d.parts.client.last_session_failed());
    EXPECT_EQ(count_of(d.fakes.console.output, "Connecting to alpha...\n"), 2u);
    EXPECT_EQ(
        std::count(d.fakes.sleeper.pauses.begin(), d.fakes.sleeper.pauses.end(), kReconnectPauseMs),
        0);
}

TEST(Driver, AfterAServerCloseTheDriverMovesToTheNextHost) {
    Driven d("alpha beta");
    d.fakes.network.hosts["alpha"].sessions = {{"2010 NAME Bot\r\n"}};
    d.fakes.network.hosts["beta"].close_after_script = false;
    d.fakes.network.on_idle = [&] { d.fakes.stop.signal = SIGTERM; };
    EXPECT_EQ(d.bot.run(), 128 + SIGTERM);
    EXPECT_EQ(d.fakes.network.attempts, (std::vector<std::string>{"alpha", "beta"}));
    EXPECT_NE(d.fakes.console.output.find("The server closed the connection\n"), std::string::npos);
    EXPECT_EQ(d.parts.session().own_name, "Bot");
}

TEST(EventRoutes, UnknownIdsArePrintedOnALineOfTheirOwnAndNamelessLinesIgnored) {
    BotHarness h;
    h.enter_home_channel();
    h.line("1016 X y 0");
    EXPECT_EQ(h.take_console(), "Unhandled event ID 1016\n");
    // A join without a name (a blank where it belongs) is nobody: no record,
    // no question to the server.
    h.line("1002 JOIN  0010 [CHAT]");
    EXPECT_EQ(h.take_console(), "Ignored a 1002 line without a user name\n");
    EXPECT_EQ(h.take_sent(), "");
    EXPECT_TRUE(h.parts->users().empty());
    // The channel and the bot's own name are kept where they are used.
    h.line("1007 CHANNEL \"Clan Hall\"");
    h.line("2010 NAME Bot#2");
    EXPECT_EQ(h.parts->channel.current_name(), "Clan Hall");
    EXPECT_EQ(h.parts->session().own_name, "Bot#2");
    EXPECT_EQ(h.parts->session().login_name, "Bot");
}

}  // namespace
}  // namespace channelbot::testing
