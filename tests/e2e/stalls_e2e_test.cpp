// Nothing outside stalls the real bot: a service manager that reads nothing
// of its notify socket, a console pipe that nobody empties, a server that
// takes each connection only to close it, a Guest who leaves and joins
// again and again, a server that floods it with lines it ignores. In each, a Master's `seen` is
// still answered in its usual time, and one SIGTERM ends the bot within a
// second, with its final save.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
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
using ::testing::StartsWith;

// carl's talk is a sighting that SAVEDELAY lets wait: only the final save
// of the stop puts him ahead of bob in the file.
constexpr std::string_view kConfig =
    "NAME Bot\nPASS pw\nCHAN Lobby\nOWNER Zed\nLOGFILE bot.log\nSAVEDELAY 3600\n";
constexpr std::string_view kDatabase =
    "M [01BEBB4A EA8C7480] *Zed\nR [01BEBB4A EA8C7480] *bob\nR [01BEBB4A EA8C7480] *carl\n";
// The answer of a Master's seen, on the wire.
constexpr std::string_view kSeenAnswer = "/m Zed carl joined, left or talked ";

// In Lobby with Zed and carl; Zed asks `seen carl` `times` times, each
// answered within the usual time of a line (ten seconds of real time is
// far more, even ten times slower); then carl talks, and the server waits
// for the bot to go.
std::string zed_asks(int times, const std::string& before = {}) {
    std::string script = login_script({.members = {{"Zed"}, {"carl"}}}) + before;
    for (int i = 0; i < times; ++i) {
        script +=
            "send 1004 WHISPER Zed 0000 \"seen carl\"\n"
            "expect/10 /m Zed carl joined, left or talked *\n";
    }
    return script +
           "send 1005 TALK carl 0000 \"quiet today\"\n"
           "silent 60 hangup\n"
           "end\n";
}

bool wait_for_log(E2eRun& run, std::string_view text, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    while (std::chrono::steady_clock::now() < deadline) {
        if (run.read_file("bot.log").find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// One SIGTERM, once carl has talked: the bot ends by it within a second,
// having said so and saved what waited.
void expect_one_sigterm_ends_it(E2eRun& run) {
    ASSERT_TRUE(wait_for_log(run, "quiet today", 30)) << run.read_file("bot.log");
    const std::string before = run.read_file("database.txt");
    ASSERT_GT(before.find("*carl\n"), before.find("*bob\n")) << "the sighting waits for the stop";
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_TRUE(run.signal_bot(SIGTERM));
    const std::optional<ExitStatus> status = run.wait_bot(10);
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
    ASSERT_TRUE(status.has_value()) << "SIGTERM did not end the bot\n" << run.read_file("bot.log");
    EXPECT_LT(took, 1.0) << "a stop within a second";
    EXPECT_FALSE(status->exited) << status->describe();
    EXPECT_EQ(status->signal, SIGTERM);
    EXPECT_THAT(run.read_file("bot.log"), HasSubstr("Stopping on SIGTERM\n"));
    const std::string database = run.read_file("database.txt");
    EXPECT_LT(database.find("*carl\n"), database.find("*bob\n")) << database;
}

// A datagram socket bound where NOTIFY_SOCKET points, never read: its
// queue holds a few datagrams, and then every send would wait for room.
struct DeafManager {
    ScratchDir dir;
    std::string path = (dir.path() / "notify").string();
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    DeafManager() {
        sockaddr_un at{};
        at.sun_family = AF_UNIX;
        EXPECT_LT(path.size(), sizeof at.sun_path);
        std::memcpy(at.sun_path, path.c_str(), std::min(path.size() + 1, sizeof at.sun_path));
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    }
    ~DeafManager() { ::close(fd); }
    // Whether the queue is full: a datagram of the test's own finds no room.
    bool full() const {
        const int probe = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un at{};
        at.sun_family = AF_UNIX;
        std::memcpy(at.sun_path, path.c_str(), std::min(path.size() + 1, sizeof at.sun_path));
        const ssize_t n = ::sendto(probe, "X=1", 3, MSG_DONTWAIT,
                                   reinterpret_cast<const sockaddr*>(&at), sizeof at);
        const bool no_room = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        ::close(probe);
        return no_room;
    }
};

TEST(StallsE2e, ANotifySocketNobodyReadsStallsNothing) {
    DeafManager manager;
    // Three seconds of real time are thirty of the bot's: thirty signs of
    // life for the watchdog, more than the queue holds, before Zed asks.
    E2eOptions options(zed_asks(3, "pause 3000\n"), std::string(kConfig));
    options.files = {{"database.txt", std::string(kDatabase)}};
    options.bot_env = {{"NOTIFY_SOCKET", manager.path}, {"WATCHDOG_USEC", "2000000"}};
    options.faketime_rate = "x10";
    E2eRun run(options);
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(wait_for_log(run, "quiet today", 40)) << run.read_file("bot.log");
    EXPECT_TRUE(manager.full()) << "the manager's queue never filled";
    EXPECT_EQ(count_of(run.recorded(), kSeenAnswer), 3u);
    expect_one_sigterm_ends_it(run);
    EXPECT_TRUE(run.chatsim_passed(10));
}

// `channelbot | sleep 1e6`: a console pipe that fills and is never read.
// The start's own warnings fill it before the bot connects.
TEST(StallsE2e, AConsolePipeNobodyReadsStallsNothingAndCountsWhatItMissed) {
    std::string config(kConfig);
    for (int i = 0; i < 100; ++i) config += "NOTAKEY " + std::to_string(i) + "\n";
    E2eOptions options(zed_asks(3), config);
    options.files = {{"database.txt", std::string(kDatabase)}};
    options.console_unread = true;
    options.faketime_rate = "x10";
    E2eRun run(options);
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(wait_for_log(run, "quiet today", 40)) << run.read_file("bot.log");
    EXPECT_EQ(count_of(run.recorded(), kSeenAnswer), 3u);
    // Someone reads the console at last: it has the start, and what came
    // after is counted in the next line it shows.
    const std::string first = run.drain_console();
    EXPECT_THAT(first, StartsWith("Started channelbot "));
    EXPECT_LE(first.size(), 4096u);
    expect_one_sigterm_ends_it(run);
    const std::string later = run.drain_console();
    EXPECT_TRUE(std::regex_search(later, std::regex("^The console missed [0-9,]+ lines\n")))
        << later;
    EXPECT_THAT(later, HasSubstr("Stopping on SIGTERM\n"));
    // The log file missed nothing.
    EXPECT_EQ(count_of(run.read_file("bot.log"), "NOTAKEY"), 100u);
    EXPECT_TRUE(run.chatsim_passed(10));
}

// A server that takes every connection and closes it at once: each is a
// failed attempt, five seconds (half a second here) after the last, told
// of once in the log; the one that logs in is served as ever.
TEST(StallsE2e, AServerThatAcceptsAndClosesAtOnceGetsAnAttemptEveryFiveSeconds) {
    std::string closes;
    constexpr int kClosed = 5;
    for (int i = 0; i < kClosed; ++i) closes += "accept 30\nclose\n";
    E2eOptions options(closes + zed_asks(1), std::string(kConfig));
    options.files = {{"database.txt", std::string(kDatabase)}};
    options.faketime_rate = "x10";
    E2eRun run(options);
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(wait_for_log(run, "quiet today", 60)) << run.read_file("bot.log");
    EXPECT_EQ(count_of(run.recorded(), kSeenAnswer), 1u);

    // The connections chatsim took, by its clock: none sooner than the
    // pause after a failed attempt (five seconds of the bot's, half a
    // second of real time) after the one before.
    const std::string report = run.chatsim_output();
    std::vector<double> accepted;
    const std::regex accept_line(R"(\[\s*([0-9.]+)\] -- line [0-9]+ ok: accept)");
    for (std::sregex_iterator m(report.begin(), report.end(), accept_line), end; m != end; ++m)
        accepted.push_back(std::stod((*m)[1]));
    ASSERT_EQ(accepted.size(), static_cast<std::size_t>(kClosed) + 1) << report;
    for (std::size_t i = 1; i < accepted.size(); ++i)
        EXPECT_GE(accepted[i] - accepted[i - 1], 0.45) << "connection " << i << "\n" << report;

    // The first attempt in full; the others are counted, not logged.
    const std::string log = run.read_file("bot.log");
    EXPECT_EQ(count_of(log, "Connecting to 127.0.0.1..."), 1u) << log;
    EXPECT_EQ(count_of(log, "\\x03\\x04Bot"), 1u) << log;
    expect_one_sigterm_ends_it(run);
    EXPECT_TRUE(run.chatsim_passed(10));
}

// A Guest who leaves and joins again every second for two minutes, with a
// greeting configured: what the joins make the bot say is paid for from the
// Guest's budget, so the greetings and questions stop once it is spent and
// the bot's output is free for a Master, who asks in the middle of the loop
// and after it.
TEST(StallsE2e, AGuestsRejoinLoopHoldsTheOutputForNoMoreThanItsBudget) {
    const std::string config = std::string(kConfig) + "GUESTMSG Hello %name, welcome back\n";
    const std::string database = std::string(kDatabase) + "G [01BEBB4A EA8C7480] *g1\n";
    std::string loop;
    for (int second = 0; second < 120; ++second) {
        // A second of the bot's clock is a tenth of one of chatsim's.
        loop += "send 1003 LEAVE g1 0000\nsend 1002 JOIN g1 0000 [STAR]\npause 100\n";
        if (second == 60) {
            loop +=
                "send 1004 WHISPER Zed 0000 \"seen carl\"\n"
                "expect/3 /m Zed carl joined, left or talked *\n";
        }
    }
    E2eOptions options(zed_asks(1, loop), config);
    options.files = {{"database.txt", database}};
    options.faketime_rate = "x10";
    E2eRun run(options);
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(wait_for_log(run, "quiet today", 60)) << run.read_file("bot.log");
    EXPECT_EQ(count_of(run.recorded(), kSeenAnswer), 2u) << "both answered, each at once";
    // 30 seconds of pacing pay for a dozen such lines; a greeting and a
    // question at each of the 120 joins would be 240.
    const std::string sent = run.recorded();
    const std::size_t paid = count_of(sent, "Hello g1, welcome back") + count_of(sent, "/whois g1");
    EXPECT_GE(paid, 1u) << sent;
    EXPECT_LE(paid, 20u) << sent;
    EXPECT_EQ(count_of(run.read_file("bot.log"), "g1 joined using Starcraft"), 120u)
        << "every join is seen all the same";
    expect_one_sigterm_ends_it(run);
    EXPECT_TRUE(run.chatsim_passed(10));
}

// A hostile server floods the bot with lines it ignores: lines without a
// name, whispers from users outside the channel, unknown event ids. The
// log gains a line of each kind and, a minute later, a count; a Master's
// seen in the middle of the flood is answered at once.
TEST(StallsE2e, AFloodOfIgnoredLinesAddsAFewLinesToTheLog) {
    const auto burst = [](std::string_view line) {
        std::string raw = "raw ";
        for (int i = 0; i < 500; ++i) raw += std::string(line) + "\\r\\n";
        return raw + "\n";
    };
    std::string flood;
    for (int round = 0; round < 10; ++round) {
        flood += burst("1002 JOIN  0000 [STAR]");
        flood += burst("1004 WHISPER outsider 0000 \"let me in, let me in, let me in\"");
        flood += burst("9999 NOISE x 0000 \"" + std::string(100, 'n') + "\"");
        if (round == 5) {
            flood +=
                "send 1004 WHISPER Zed 0000 \"seen carl\"\n"
                "expect/3 /m Zed carl joined, left or talked *\n";
        }
    }
    // A minute of the bot's clock, for the counts.
    flood += "pause 7000\n";
    E2eOptions options(zed_asks(1, flood), std::string(kConfig));
    options.files = {{"database.txt", std::string(kDatabase)}};
    options.faketime_rate = "x10";
    E2eRun run(options);
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(wait_for_log(run, "quiet today", 60)) << run.read_file("bot.log");
    EXPECT_EQ(count_of(run.recorded(), kSeenAnswer), 2u);
    const std::string log = run.read_file("bot.log");
    // 15,000 lines, about a megabyte had each been logged.
    EXPECT_LT(log.size(), 8192u) << log;
    EXPECT_EQ(count_of(log, "Ignored a 1002 line without a user name"), 1u) << log;
    EXPECT_EQ(count_of(log, "Unhandled event ID 9999\n"), 1u) << log;
    EXPECT_EQ(count_of(log, "outsider whispers"), 1u) << log;
    EXPECT_TRUE(std::regex_search(
        log, std::regex("\\.\\.\\. [0-9]+ more lines without a user name in the last minute\n")))
        << log;
    EXPECT_TRUE(std::regex_search(
        log, std::regex("\\.\\.\\. [0-9]+ more whispers ignored in the last minute\n")))
        << log;
    expect_one_sigterm_ends_it(run);
    EXPECT_TRUE(run.chatsim_passed(10));
}

}  // namespace
}  // namespace channelbot::e2e
