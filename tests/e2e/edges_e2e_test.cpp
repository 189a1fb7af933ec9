// The real bot at its edges: a flood of signals, a FIFO where config.txt
// belongs, a patient Guest mailing themselves, a ban of a name never seen,
// and a day without a server, each against the simulator.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_support.h"

namespace channelbot::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

const std::string kInLobby = login_script({.listed = true});

// Seconds into the day of a log line "YYYY-MM-DD HH:MM:SS text" that holds
// `text`; none when no line does.
std::optional<int> logged_at(const std::string& log, const std::string& text) {
    const std::regex line("\\d{4}-\\d\\d-\\d\\d (\\d\\d):(\\d\\d):(\\d\\d) " + text);
    std::smatch m;
    if (!std::regex_search(log, m, line)) return std::nullopt;
    return std::stoi(m[1]) * 3600 + std::stoi(m[2]) * 60 + std::stoi(m[3]);
}

// 200 SIGHUPs 10 ms apart (a log rotation gone wrong): each one reads
// config.txt again, none counts as a second of silence, the connection stays,
// a join during the flood is handled, and the bot still gives a silent
// server up about 181 s after its last line. The bot runs ten times faster.
TEST(EdgesE2e, AFloodOfSighupsIsNoSilenceAndLosesNoJoin) {
    E2eOptions options(kInLobby +
                           "pause 1000\n"
                           "send 1002 JOIN alice 0000 [STAR]\n"
                           "expect/10 /whois alice\n"
                           "silent 40 hangup\n"
                           "end\n",
                       "NAME Bot\nPASS pw\nCHAN Lobby\nOWNER Zed\nLOGFILE bot.log\n");
    options.faketime_rate = "x10";
    E2eRun run(options);
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(run.wait_for_console("Joined channel: Lobby", 20)) << run.console();
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(run.signal_bot(SIGHUP));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(run.chatsim_passed(60));
    run.stop_bot();

    const std::string log = run.read_file("bot.log");
    EXPECT_THAT(log, HasSubstr("SIGHUP: reading config.txt again\n"));
    // One connection until the silence.
    const std::string until_silence = log.substr(0, log.find("Server stopped responding"));
    EXPECT_EQ(lines_starting_with(*without_log_times(until_silence), {"Connected to "}).size(), 1u)
        << log;
    const std::optional<int> joined = logged_at(log, "alice joined using");
    const std::optional<int> gave_up = logged_at(log, "Server stopped responding");
    ASSERT_TRUE(joined && gave_up) << log;
    EXPECT_GE(*gave_up - *joined, 180);
    EXPECT_LE(*gave_up - *joined, 190);
}

// A FIFO in place of config.txt would hold the bot in open() for ever; it
// is named and refused at start, and a reload keeps what is in use.
TEST(EdgesE2e, AFifoForConfigIsRefusedAtStartAndAtAReload) {
    ScratchDir dir;
    ASSERT_EQ(::mkfifo((dir.path() / "config.txt").c_str(), 0600), 0);
    OneShotResult once = run_bot_once(dir, {}, 15);
    ASSERT_TRUE(once.status.has_value()) << "still waiting after 15 s\n" << once.output;
    EXPECT_EQ(once.status->describe(), "exit code 255");
    EXPECT_THAT(once.output, HasSubstr("config.txt is not a regular file\n"));

    E2eOptions options(kInLobby +
                           "send 1001 USER Zed 0000 [STAR]\n"
                           "pause 1500\n"
                           "send 1004 WHISPER Zed 0000 \"seen Zed\"\n"
                           "expect/20 /m Zed Zed joined, left or talked *\n"
                           "end\n",
                       "NAME Bot\nPASS pw\nCHAN Lobby\nOWNER Zed\n");
    E2eRun run(options);
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(run.wait_for_console("Zed is here", 20)) << run.console();
    std::filesystem::remove(run.dir() / "config.txt");
    ASSERT_EQ(::mkfifo((run.dir() / "config.txt").c_str(), 0600), 0);
    ASSERT_TRUE(run.signal_bot(SIGHUP));
    ASSERT_TRUE(run.wait_for_console(
        "config.txt is not a regular file; the configuration in use is kept\n", 10))
        << run.console();
    // Not stuck: the next whisper is answered.
    ASSERT_TRUE(run.chatsim_passed(40));
}

// A Guest may not mail themselves (to have the bot talk at length at their
// next join), and a ban of a name never seen is kept on record: once the
// server has forgotten its ban, the name is banned at its join.
TEST(EdgesE2e, NoSelfMailForGuestsAndAnUnseenNameStaysBanned) {
    E2eOptions options(kInLobby +
                           "send 1001 USER gina 0000 [STAR]\n"
                           "send 1001 USER Olga 0000 [STAR]\n"
                           "send 1009 USER Bot 0002\n"
                           "expect /designate Olga\n"
                           "send 1004 WHISPER gina 0000 \"mail gina remember me\"\n"
                           "expect /m gina Guests can't send botmail to themselves\n"
                           "send 1004 WHISPER Olga 0000 \"ban troll advertising\"\n"
                           "expect /ban troll Olga banned troll: advertising\n"
                           "expect /m Olga Banned troll\n"
                           "close\n" +
                           login_script({.listed = true, .ops = BotOps::before_listing}) +
                           "send 1002 JOIN troll 0000 [STAR]\n"
                           "expect /ban troll Olga banned troll: advertising\n"
                           "end\n",
                       "NAME Bot\nPASS pw\nCHAN Lobby\nOWNER Zed\n");
    options.files = {
        {"database.txt", "O [01DD6B00 00000000] *Olga\nG [01DD6B00 00000000] *gina\n"}};
    E2eRun run(options);
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(run.chatsim_passed(60));
    run.stop_bot();
    EXPECT_THAT(run.read_file("mail.txt"), Not(HasSubstr("remember me")));
    EXPECT_THAT(mask_times(run.read_file("database.txt")),
                HasSubstr("B [T] *troll &Olga advertising\n"));
}

// No server at all: an attempt every five seconds, but the log gets the
// first in full and then a line after a minute, after three, ... The bot
// runs sixty times faster: four real seconds are four minutes of its own.
TEST(EdgesE2e, AnOutageDoesNotFloodTheLog) {
    E2eOptions options("pause 4000\nend\n", "SERVER 127.0.0.1:1\nNAME Bot\nPASS pw\nCHAN Lobby\n");
    options.faketime_rate = "x60";
    E2eRun run(options);
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(run.wait_for_console("Still no server: 37 tries since ", 20)) << run.console();
    run.stop_bot();
    const std::string console = run.console();
    EXPECT_EQ(lines_starting_with(console, {"Connecting to "}).size(), 1u) << console;
    EXPECT_EQ(lines_starting_with(console, {"Could not connect to 127.0.0.1 port 1: "}).size(), 1u);
    EXPECT_THAT(console, HasSubstr("Still no server: 13 tries since "));
}

}  // namespace
}  // namespace channelbot::e2e
