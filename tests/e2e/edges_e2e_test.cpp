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
#include "support/text_count.h"

namespace channelbot::e2e {
namespace {

using ::channelbot::testing::count_of;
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

// Every log line that holds `text`: its seconds into the day, and the whole
// number that follows `text` when one does (0 otherwise).
struct Logged {
    int at = 0;
    unsigned long number = 0;
};
std::vector<Logged> all_logged(const std::string& log, const std::string& text) {
    const std::regex line("\\d{4}-\\d\\d-\\d\\d (\\d\\d):(\\d\\d):(\\d\\d) " + text + "(\\d*)");
    std::vector<Logged> found;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator();
         ++it) {
        const std::smatch& m = *it;
        found.push_back({std::stoi(m[1]) * 3600 + std::stoi(m[2]) * 60 + std::stoi(m[3]),
                         m[4].length() > 0 ? std::stoul(m[4]) : 0});
    }
    return found;
}

// Seconds from one time of the day to a later one, across midnight too.
int seconds_from(int earlier, int later) { return (later - earlier + 86400) % 86400; }

// 400 SIGHUPs 10 ms apart (a log rotation gone wrong): each one reads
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
    // Four real seconds at the least: the flood outlasts the join, a second
    // after the channel entry, by some thirty of the bot's seconds.
    for (int i = 0; i < 400; ++i) {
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
    const std::vector<Logged> reloads = all_logged(log, "SIGHUP: reading config.txt again");
    ASSERT_TRUE(joined && gave_up && !reloads.empty()) << log;
    // The join was the server's last line: no SIGHUP made the silence
    // shorter. A bot late to wake on a busy machine gives up later, so the
    // bound above is set by the flood rather than by the clock: a bot that
    // took a SIGHUP for a sign of life would give up 180 s after the last.
    EXPECT_GE(seconds_from(*joined, *gave_up), 180) << log;
    EXPECT_LT(seconds_from(reloads.back().at, *gave_up), 180) << log;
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
// first in full and then a line after a minute, after two more, ... The
// bot runs sixty times faster. How many attempts fit into a minute of the
// bot's depends on how busy the machine is, so the counts are bounded by
// the log's own times; Driver.AnOutageIsLoggedAtGrowingIntervals pins the
// exact ones.
TEST(EdgesE2e, AnOutageDoesNotFloodTheLog) {
    E2eOptions options("pause 4000\nend\n",
                       "SERVER 127.0.0.1:1\nNAME Bot\nPASS pw\nCHAN Lobby\nLOGFILE bot.log\n");
    options.faketime_rate = "x60";
    E2eRun run(options);
    ASSERT_TRUE(run.start());
    const std::string still = "Still no server: ";
    ASSERT_TRUE(run.wait_for_console("Could not connect to 127.0.0.1 port 1: ", 20))
        << run.console();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    while (count_of(run.read_file("bot.log"), still) < 2 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    run.stop_bot();
    const std::string console = run.console();
    EXPECT_EQ(lines_starting_with(console, {"Connecting to "}).size(), 1u) << console;
    EXPECT_EQ(lines_starting_with(console, {"Could not connect to 127.0.0.1 port 1: "}).size(), 1u);

    const std::string log = run.read_file("bot.log");
    const std::optional<int> began = logged_at(log, "Could not connect to 127.0.0.1 port 1: ");
    const std::vector<Logged> reports = all_logged(log, still);
    ASSERT_TRUE(began.has_value()) << log;
    ASSERT_GE(reports.size(), 2u) << log;
    const auto since = [&](const Logged& r) { return seconds_from(*began, r.at); };
    // Not before a minute, then not before two more; and however long the
    // bot took, never more than one attempt in five seconds.
    EXPECT_GE(since(reports[0]), 60) << log;
    EXPECT_GE(since(reports[1]) - since(reports[0]), 120) << log;
    for (const Logged& r : reports) {
        EXPECT_GE(r.number, 2u) << log;
        EXPECT_LE(r.number, static_cast<unsigned long>(since(r) / 5 + 2)) << log;
    }
    EXPECT_GT(reports[1].number, reports[0].number) << log;
}

}  // namespace
}  // namespace channelbot::e2e
