// Day-to-day operation of the real binary: the log file's times and the
// lines that say when and why the bot started and stopped.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "e2e/e2e_support.h"

namespace channelbot::e2e {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Seconds between a log line's "YYYY-MM-DD HH:MM:SS" (local time) and now.
double seconds_from_now(const std::string& stamp) {
    std::tm t{};
    t.tm_isdst = -1;
    if (std::sscanf(stamp.c_str(), "%d-%d-%d %d:%d:%d", &t.tm_year, &t.tm_mon, &t.tm_mday,
                    &t.tm_hour, &t.tm_min, &t.tm_sec) != 6) {
        return 1e9;
    }
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    return std::difftime(std::time(nullptr), std::mktime(&t));
}

TEST(LogE2e, EveryLineHasItsLocalTimeAndTheLogSaysWhoStoppedTheBot) {
    E2eRun run({login_script({.away_awaited = false, .members = {{"Zed"}}}) +
                    "send 1004 WHISPER Zed 0000 \"shutdown\"\n"
                    "silent 20 hangup\n"
                    "end\n",
                "NAME Bot\nPASS pw\nCHAN Lobby\nOWNER Zed\nLOGFILE bot.log\n"});
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(run.chatsim_passed(40));
    auto status = run.wait_bot(10);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->describe(), "exit code 0");

    const std::string raw = run.read_file("bot.log");
    std::optional<std::string> log = without_log_times(raw);
    ASSERT_TRUE(log.has_value()) << "a line without its date and time:\n" << raw;
    EXPECT_LT(std::abs(seconds_from_now(raw.substr(0, 19))), 300) << raw;

    EXPECT_THAT(*log, StartsWith("Started channelbot " CHANNELBOT_VERSION " in " +
                                 std::filesystem::canonical(run.dir()).string() + "\n"));
    EXPECT_THAT(*log, HasSubstr("Connecting to 127.0.0.1...\nConnected to 127.0.0.1 port " +
                                std::to_string(run.port()) + "\n"));
    EXPECT_THAT(*log, EndsWith("Zed whispers 'shutdown'\nStopping on the shutdown command of "
                               "Zed\n"));
    // Plain text lines: no CR, no login bytes.
    EXPECT_THAT(raw, Not(HasSubstr("\r")));
    EXPECT_THAT(raw, Not(HasSubstr("\x03")));
}

// SIGHUP reads config.txt again on the same connection: a command added to
// the file answers at once, and the bot goes on until told to stop.
TEST(ReloadE2e, SighupAppliesTheEditedConfigurationWithoutDroppingTheConnection) {
    E2eOptions options(login_script({.away_awaited = false, .members = {{"Zed"}}}) +
                           "send 1005 TALK Zed 0000 \"!hello\"\n"
                           "expect Unrecognized command.*\n"
                           "pause 6000\n"
                           "send 1005 TALK Zed 0000 \"!hello\"\n"
                           "expect/20 Hello Zed, from the new file\n"
                           "send 1004 WHISPER Zed 0000 \"shutdown\"\n"
                           "silent 20 hangup\n"
                           "end\n",
                       "NAME Bot\nPASS pw\nCHAN Lobby\nOWNER Zed\nLOGFILE bot.log\n");
    E2eRun run(options);
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(run.wait_for_console("Unrecognized command.", 20)) << run.console();

    std::string config = run.read_file("config.txt");
    config += "COMMAND hello {Hello %name, from the new file}\n";
    {
        std::ofstream out(run.dir() / "config.txt", std::ios::binary | std::ios::trunc);
        out << config;
    }
    ASSERT_TRUE(run.signal_bot(SIGHUP));
    ASSERT_TRUE(run.wait_for_console("Configuration reloaded\n", 10)) << run.console();
    EXPECT_TRUE(run.bot_running());

    ASSERT_TRUE(run.chatsim_passed(40));
    auto status = run.wait_bot(10);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->describe(), "exit code 0");
    std::optional<std::string> log = without_log_times(run.read_file("bot.log"));
    ASSERT_TRUE(log.has_value());
    EXPECT_THAT(*log, HasSubstr("SIGHUP: reading config.txt again\nConfiguration reloaded\n"));
    // One connection from start to end.
    EXPECT_EQ(lines_starting_with(*log, {"Connected to "}).size(), 1u);
}

// Real seconds at which chatsim saw the bot send `line`.
std::vector<double> times_sent(const std::string& chatsim_output, const std::string& line) {
    std::vector<double> at;
    const std::regex echoed("\\[ *([0-9.]+)\\] >> " + line);
    std::smatch m;
    std::string::const_iterator from = chatsim_output.begin();
    while (std::regex_search(from, chatsim_output.end(), m, echoed)) {
        at.push_back(std::stod(m[1].str()));
        from = m.suffix().first;
    }
    return at;
}

// Alone without operator status the bot rejoins at the old pace ten times,
// then ever more slowly; someone joining starts the pace over. The bot runs
// ten times faster under libfaketime: a bot second is 0.1 s here, so a busy
// machine that is late to wake the bot makes a gap longer by whole bot
// seconds. The waits are bounded from below; a gap at the old pace (about
// 4 s) only from above by the slowed wait it must not be (16 s and more).
// Tick.AloneForLongTheRejoinsSlowDownToOneInFiveMinutes pins the exact pace.
TEST(RejoinE2e, AloneTheBotBacksOffAndStartsOverWhenSomeoneJoins) {
    std::string script = login_script({.away_awaited = false, .listed = true});
    for (int i = 0; i < 13; ++i) script += "expect/10 /rejoin\n";
    script +=
        "send 1002 JOIN friend 0000 [STAR]\n"
        "pause 500\n"
        "send 1003 LEAVE friend 0000\n"
        "expect/10 /rejoin\n"
        "expect/10 /rejoin\n"
        "end\n";
    E2eOptions options(script, "NAME Bot\nPASS pw\nCHAN Lobby\nOWNER Zed\n");
    options.faketime_rate = "x10";
    E2eRun run(options);
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(run.chatsim_passed(60));
    run.stop_bot();

    const std::vector<double> at = times_sent(run.chatsim_output(), "/rejoin");
    ASSERT_EQ(at.size(), 15u) << run.chatsim_output();
    // Bot seconds between one rejoin and the next.
    std::vector<double> gap;
    for (std::size_t i = 1; i < at.size(); ++i) gap.push_back((at[i] - at[i - 1]) * 10);
    for (std::size_t i = 0; i < 9; ++i) EXPECT_LT(gap[i], 16.0) << "rejoin " << i + 1;
    EXPECT_GE(gap[9], 3.5);    // the 11th waits 4 s
    EXPECT_GE(gap[10], 7.0);   // 8 s
    EXPECT_GE(gap[11], 14.0);  // 16 s
    // After the join and leave: the old pace again, not the 32 s and more
    // that the streak would have come to.
    EXPECT_LT(gap[13], 16.0);
    EXPECT_THAT(run.console(), HasSubstr("Still alone without operator status after 10 rejoins"));
}

// Runs `channelbot ARGS` in `dir` (in UTC, so that dates are fixed) and
// collects its standard output and error.
OneShotResult run_in(const std::filesystem::path& dir, const std::vector<std::string>& args) {
    OneShotResult result;
    ChildProcess child;
    ChildProcess::Spec spec;
    spec.argv = {CHANNELBOT_BINARY};
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    spec.cwd = dir;
    spec.output = dir / "report-output.txt";
    spec.extra_env = {{"TZ", "UTC"}};
    std::string error;
    if (!child.start(spec, error)) {
        result.output = error;
        return result;
    }
    result.status = child.wait_for(std::chrono::seconds(10));
    child.kill_now();
    std::ifstream in(spec.output, std::ios::binary);
    result.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return result;
}

// --report reads the files of a running bot (no lock, nothing written).
TEST(ReportE2e, ReadsTheDatabaseAndTheBotmailOfARunningBot) {
    E2eOptions options(login_script({.named = false}) +
                           "pause 4000\n"
                           "end\n",
                       "NAME Bot\nPASS pw\nCHAN Lobby\nOWNER Zed\n");
    options.files = {
        {"database.txt",
         "M [01DD8A80 EB5A6600] #7 *Zed zedd\nB [01DD8884 D618E800] *spammer &bob advertising\n"},
        {"mail.txt", "[01DD8884 D618E800] bob carol the notes are in the forum\n"}};
    E2eRun run(options);
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(run.wait_for_console("Connected to", 20)) << run.console();
    ASSERT_TRUE(run.bot_running());
    const std::string database = run.read_file("database.txt");

    OneShotResult readable = run_in(run.dir(), {"--report"});
    ASSERT_TRUE(readable.status.has_value());
    EXPECT_EQ(readable.status->describe(), "exit code 0");
    EXPECT_THAT(readable.output,
                StartsWith("Master: 1 record\n"
                           "  Zed (also zedd), account 7, last seen 2026-12-12 21:37:00\n"
                           "Banned: 1 record\n"
                           "  spammer, last seen 2026-12-10 09:00:00, banned by bob: advertising\n"
                           "Botmail waiting: 1\n"
                           "  to carol from bob, sent 2026-12-10 09:00:00 ("));

    OneShotResult tsv = run_in(run.dir(), {"--report", "--tsv"});
    ASSERT_TRUE(tsv.status.has_value());
    EXPECT_EQ(tsv.status->describe(), "exit code 0");
    EXPECT_THAT(tsv.output, StartsWith("user\tMaster\tZed\tzedd\t7\t2026-12-12 21:37:00\t\t\t\n"
                                       "user\tBanned\tspammer\t\t\t2026-12-10 09:00:00\tbob\t"
                                       "advertising\t\n"
                                       "mail\tcarol\tbob\t2026-12-10 09:00:00\t"));
    // The bot was not disturbed, and nothing was written.
    EXPECT_TRUE(run.bot_running());
    EXPECT_EQ(run.read_file("database.txt"), database);
    EXPECT_TRUE(run.chatsim_passed(20));
}

// -C DIR works in DIR as a start there would, for --check and for the bot
// itself; a folder that cannot be entered is an argument error.
TEST(CommandLineE2e, CheckAndTheBotWorkInTheFolderGivenWithC) {
    ScratchDir dir;
    ASSERT_TRUE(std::filesystem::create_directory(dir.path() / "bot"));
    ASSERT_TRUE(dir.write("bot/config.txt",
                          "SERVER 127.0.0.1\nNAME Bot\nPASS pw\nCHAN Lobby\nOWNER Zed\n"));
    OneShotResult checked = run_bot_once(dir, {"-C", "bot", "--check"}, 10);
    ASSERT_TRUE(checked.status.has_value());
    EXPECT_EQ(checked.status->describe(), "exit code 0");
    EXPECT_EQ(checked.output,
              "no database.txt yet: the first start writes one\n"
              "no mail.txt yet: the first botmail writes one\n"
              "config.txt looks fine\n");

    OneShotResult missing = run_bot_once(dir, {"--check", "-C", "nowhere"}, 10);
    ASSERT_TRUE(missing.status.has_value());
    EXPECT_EQ(missing.status->describe(), "exit code 2");
    EXPECT_EQ(missing.output, "channelbot: cannot work in nowhere: No such file or directory\n");

    OneShotResult extra = run_bot_once(dir, {"-C", "bot", "--check", "config.txt"}, 10);
    ASSERT_TRUE(extra.status.has_value());
    EXPECT_EQ(extra.status->describe(), "exit code 2");
    EXPECT_EQ(extra.output,
              "channelbot: unknown argument 'config.txt'\n"
              "Usage: channelbot [-C DIR] [--check | --report [--tsv] | --page FILE | --help | "
              "--version]\n");

    E2eOptions options(login_script({.named = false}) + "end\n",
                       "NAME Bot\nPASS pw\nCHAN Lobby\nOWNER Zed\n");
    options.bot_args = {"-C", "@DIR@"};
    options.bot_cwd = "/";
    E2eRun run(options);
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(run.chatsim_passed(30));
    run.stop_bot();
    EXPECT_THAT(run.console(), StartsWith("Started channelbot " CHANNELBOT_VERSION " in " +
                                          std::filesystem::canonical(run.dir()).string() + "\n"));
    EXPECT_EQ(mask_times(run.read_file("database.txt")), "M [T] *Zed\n");
}

}  // namespace
}  // namespace channelbot::e2e
