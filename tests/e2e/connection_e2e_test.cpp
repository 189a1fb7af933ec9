// The real bot against the scripted server: login bytes, a real server's
// session replayed, console lines to the server, the server ring, a silent
// server and a configuration fault.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace channelbot::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr std::string_view kBaseConfig = "NAME Bot\nPASS pw\nCHAN Lobby\n";

// Every line the bot sends is shown on its console and logged, except the
// password.
TEST(ConnectionE2e, LoginBytesAreExactOnTheWireAndThePasswordIsNeverShown) {
    E2eRun run({login_script({.password = "hunter2xyz", .named = false}) + "end\n",
                "NAME Bot\nPASS hunter2xyz\nCHAN Lobby\nLOGFILE bot.log\n"});
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(run.chatsim_passed(30));
    run.stop_bot();

    // chatsim stops reading once the password line is in, so this is all
    // the bot sent on the connection.
    const std::string name_line = std::string("\x03\x04") + "Bot\r\n";
    EXPECT_EQ(run.recorded(), name_line + "hunter2xyz\r\n");

    // The log file holds plain text lines, so there the name line's control
    // bytes are escaped and the CR is gone; so on a console that is no
    // terminal (this one is a file), which shows the lines the log holds.
    std::string console = run.console();
    std::string log = run.read_file("bot.log");
    EXPECT_THAT(console, HasSubstr("Connecting to 127.0.0.1...\n"));
    EXPECT_THAT(console, HasSubstr("\n\\x03\\x04Bot\n"));
    EXPECT_THAT(console, Not(HasSubstr("\x03")));
    EXPECT_THAT(console, Not(HasSubstr("\r")));
    EXPECT_THAT(log, HasSubstr(" \\x03\\x04Bot\n"));
    EXPECT_THAT(log, Not(HasSubstr("\x03")));
    EXPECT_THAT(log, Not(HasSubstr("\r")));
    EXPECT_THAT(console, Not(HasSubstr("hunter2xyz")));
    EXPECT_THAT(log, Not(HasSubstr("hunter2xyz")));
}

// The server's prompt lines come before the login and must be dropped; the
// rest is a real session the bot must live through without hanging up.
TEST(ConnectionE2e, SurvivesAReplayOfARealServerSession) {
    E2eRun run(
        {"accept 20\n"
         "replay @FIXTURES@/real-server-session.bin\n"
         "login guardbot pw\n"
         "expect/15 /away *\n"
         "silent 6 stay\n"
         "end\n",
         "NAME guardbot\nPASS pw\nCHAN Watch Tower\n"});
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(run.chatsim_passed(45));
    EXPECT_TRUE(run.bot_running());
    run.stop_bot();

    std::string console = run.console();
    EXPECT_THAT(console, Not(HasSubstr("Unhandled event ID")))
        << "a prompt line reached the parser";
    EXPECT_THAT(console, Not(HasSubstr("BOT or Telnet")));
    for (const char* line :
         {"NAME: guardbot\n", "Joined channel: Chat\n",
          "ERROR: Hello guardbot, welcome to the realm!\n", "INFO: Running version 2.0 on host.\n",
          "INFO: There are 5 user accounts on this server.\n", "Joined channel: Watch Tower\n"}) {
        EXPECT_THAT(console, HasSubstr(line));
    }
}

TEST(ConnectionE2e, ATypedConsoleLineReachesTheServerWithCrLf) {
    E2eOptions options(login_script({.named = false}) +
                           "expect/20 hello\n"
                           "end\n",
                       std::string(kBaseConfig));
    options.stdin_pipe = true;
    E2eRun run(options);
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(run.type("hello\n"));
    ASSERT_TRUE(run.chatsim_passed(40));
    run.stop_bot();

    EXPECT_THAT(run.recorded(), HasSubstr("\r\nhello\r\n"));
    // The console is a file here: its lines end in LF alone.
    EXPECT_THAT(run.console(), HasSubstr("\nhello\n"));
}

// chatsim listens on 127.0.0.1 and 127.0.0.3 only, so 127.0.0.2 refuses
// while sharing the port. The ring is walked in file order whether an
// attempt fails or a session ends.
TEST(ConnectionE2e, WalksTheServerRingInFileOrderAcrossRefusalsAndClosedSessions) {
    const auto login_at = [](std::string address) {
        return login_script({.accept_seconds = 30, .accept_address = address, .named = false});
    };
    // Each session lasts a minute and a half of the bot's time (which runs
    // sixty times faster here): one the server closed sooner would be a
    // failed attempt, and the attempts after it would be counted, not told.
    E2eOptions options(login_at("127.0.0.1") + "pause 1500\nclose\n" + login_at("127.0.0.3") +
                           "pause 1500\nclose\n" + login_at("127.0.0.1") + "end\n",
                       "SERVER 127.0.0.2 127.0.0.1\nSERVER 127.0.0.3\n" + std::string(kBaseConfig));
    options.chatsim_args = {"--bind", "127.0.0.1", "--bind", "127.0.0.3"};
    options.faketime_rate = "x60";
    E2eRun run(options);
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(run.chatsim_passed(55));
    run.stop_bot();

    std::vector<std::string> attempts = lines_starting_with(
        run.console(), {"Connecting to ", "Could not connect to ", "Connected to "});
    const std::string port = std::to_string(run.port());
    const std::string refused =
        "Could not connect to 127.0.0.2 port " + port + ": Connection refused";
    // A refusal starts an outage: the attempt that ends it is told of once,
    // with the count of tries and how long they took (five seconds and
    // whatever a busy machine adds, sixty times over).
    const std::string back = "Connected to 127.0.0.1 port " + port + " after 2 tries over <*>";
    const std::vector<std::string> expected = {
        "Connecting to 127.0.0.2...",
        refused,
        back,
        "Connecting to 127.0.0.3...",
        "Connected to 127.0.0.3 port " + port,
        "Connecting to 127.0.0.2...",
        refused,
        back,
    };
    ASSERT_GE(attempts.size(), expected.size()) << run.console();
    attempts.resize(expected.size());
    EXPECT_TRUE(wire_matches(attempts, expected));
}

// 181 idle passes of one second each; libfaketime runs the bot's clock, its
// pauses and its poll time-outs ten times faster.
TEST(ConnectionE2e, GivesUpASilentServerAfter180IdlePassesAndReconnects) {
    E2eOptions options(login_script({.named = false}) + "silent 50 hangup\n" +
                           login_script({.accept_seconds = 10, .named = false}) + "end\n",
                       std::string(kBaseConfig));
    options.faketime_rate = "x10";
    E2eRun run(options);
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(run.chatsim_passed(58));
    run.stop_bot();

    // 181 passes of 100 ms real time at the least; a bot that counted its
    // passes wrong (or did not wait in each) would hang up far earlier.
    std::smatch when;
    std::string report = run.chatsim_output();
    ASSERT_TRUE(std::regex_search(report, when, std::regex("hung up after ([0-9.]+) s"))) << report;
    EXPECT_GE(std::stod(when[1]), 17.0) << report;

    std::string console = run.console();
    // The console is a file here: its lines end in LF alone.
    std::size_t gave_up = console.find("Server stopped responding...reconnecting...\n");
    ASSERT_NE(gave_up, std::string::npos) << console;
    EXPECT_NE(console.find("Connecting to 127.0.0.1...\n", gave_up), std::string::npos) << console;
}

// A configuration without name, password or channel, or with a PORT that
// is no port, stops the program before any network activity. libfaketime
// shortens its 5 s pause.
TEST(ConnectionE2e, AConfigurationFaultExitsWith255WithoutConnecting) {
    struct Case {
        const char* label;
        const char* config;
        const char* first_message;
        bool advice = true;  // the general lines about NAME, PASS and CHAN
    };
    const Case cases[] = {
        {"no NAME", "PASS pw\nCHAN Lobby\n", "config.txt: NAME is missing\n"},
        {"no PASS", "NAME Bot\nCHAN Lobby\n", "config.txt: PASS is missing\n"},
        {"no CHAN", "NAME Bot\nPASS pw\n", "config.txt: CHAN is missing\n"},
        // The harness adds a good PORT line after it: a bad one still stops
        // the bot rather than being overruled.
        {"bad PORT", "NAME Bot\nPASS pw\nCHAN Lobby\nPORT 70000\nOWNER Zed\n",
         "config.txt:4: PORT 70000 is not a whole number from 1 to 65535\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        E2eOptions options("noaccept 2\nend\n", c.config);
        options.faketime_rate = "x10";
        E2eRun run(options);
        ASSERT_TRUE(run.start());
        auto status = run.wait_bot(10);
        ASSERT_TRUE(status.has_value()) << run.console();
        EXPECT_TRUE(status->exited) << status->describe();
        EXPECT_EQ(status->code, 255);
        EXPECT_TRUE(run.chatsim_passed(10));
        std::string console = run.console();
        EXPECT_THAT(console, HasSubstr(c.first_message));
        const std::string advice =
            "You must specify a name, password and channel!\n"
            "Make sure you have edited config.txt properly!\n";
        if (c.advice) {
            EXPECT_THAT(console, HasSubstr(advice));
        } else {
            EXPECT_THAT(console, Not(HasSubstr(advice)));
        }
        EXPECT_THAT(console, Not(HasSubstr("Connecting to")));
        EXPECT_EQ(run.recorded(), "");
    }
}

}  // namespace
}  // namespace channelbot::e2e
