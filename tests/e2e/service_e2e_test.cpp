// The bot under a service manager (Type=notify): a datagram socket of the
// test's own stands in for the manager's, as NOTIFY_SOCKET names it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_support.h"

namespace channelbot::e2e {
namespace {

// A datagram socket bound where NOTIFY_SOCKET points, read as the bot
// writes: a socket's queue holds only a few datagrams, and a sender that
// finds it full drops what it sends.
struct ManagerSocket {
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    std::vector<std::string> got;
    std::atomic<bool> done{false};
    std::thread reader;
    explicit ManagerSocket(const std::string& path) {
        sockaddr_un at{};
        at.sun_family = AF_UNIX;
        EXPECT_LT(path.size(), sizeof at.sun_path);
        std::memcpy(at.sun_path, path.c_str(), std::min(path.size() + 1, sizeof at.sun_path));
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
        reader = std::thread([this] {
            pollfd p{fd, POLLIN, 0};
            for (;;) {
                const int n = ::poll(&p, 1, 100);
                if (n <= 0) {
                    if (done) return;
                    continue;
                }
                char buffer[4096];
                const ssize_t size = ::recv(fd, buffer, sizeof buffer, 0);
                if (size > 0) got.emplace_back(buffer, static_cast<std::size_t>(size));
            }
        });
    }
    ~ManagerSocket() {
        finish();
        ::close(fd);
    }
    // Every message, in the order sent, once nothing more comes.
    const std::vector<std::string>& finish() {
        done = true;
        if (reader.joinable()) reader.join();
        return got;
    }
};

std::size_t index_of(const std::vector<std::string>& all, const std::string& prefix) {
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].rfind(prefix, 0) == 0) return i;
    }
    return all.size();
}

// The bot in Lobby with Zed, its owner, who asks `asked` and then, after
// three seconds, shuts it down.
std::string zed_shuts_down(std::string_view asked) {
    return login_script({.members = {{"Zed"}}}) + std::string(asked) +
           "pause 3000\n"
           "send 1004 WHISPER Zed 0000 \"shutdown\"\n"
           "silent 20 hangup\n"
           "end\n";
}

// Runs the bot and the script to the end; how the bot ended.
std::string run_to_the_end(E2eRun& run) {
    if (!run.start() || !run.chatsim_passed(40)) return "no pass: " + run.console();
    const auto status = run.wait_bot(10);
    return status ? status->describe() : "still running";
}

TEST(ServiceE2e, ReadyStatusWatchdogAndStoppingReachTheManager) {
    ScratchDir manager_dir;
    const std::string socket_path = (manager_dir.path() / "notify").string();
    ManagerSocket manager(socket_path);
    E2eOptions options(zed_shuts_down("send 1004 WHISPER Zed 0000 \"seen Zed\"\n"
                                      "expect/20 /m Zed Zed joined, left or talked *\n"),
                       "NAME Bot\nPASS pw\nCHAN Lobby\nOWNER Zed\n");
    // The watchdog wants a sign of life every two seconds.
    options.bot_env = {{"NOTIFY_SOCKET", socket_path}, {"WATCHDOG_USEC", "2000000"}};
    E2eRun run(options);
    EXPECT_EQ(run_to_the_end(run), "exit code 0");

    const std::vector<std::string>& got = manager.finish();
    std::string all;
    for (const std::string& m : got) all += m + "\n";
    const std::size_t ready = index_of(got, "READY=1");
    const std::size_t connecting = index_of(
        got, "STATUS=Connecting to 127.0.0.1 port " + std::to_string(run.port()) + " (try 1)");
    // Logged in, before the server names a channel.
    const std::size_t no_channel_yet =
        index_of(got, "STATUS=Connected, in no channel yet: 1 record, 0 botmails waiting");
    const std::size_t in_lobby = index_of(
        got, "STATUS=In Lobby without operator status: 2 members, 1 record, 0 botmails waiting");
    const std::size_t stopping = index_of(got, "STOPPING=1");
    // Ready once start-up is over, before any connection; then where the
    // bot is; stopping last.
    EXPECT_LT(ready, connecting) << all;
    EXPECT_LT(connecting, no_channel_yet) << all;
    EXPECT_LT(no_channel_yet, in_lobby) << all;
    // The version is on every status line the bot itself composes.
    EXPECT_THAT(got[in_lobby], ::testing::EndsWith("; channelbot " CHANNELBOT_VERSION)) << all;
    EXPECT_LT(in_lobby, stopping) << all;
    EXPECT_EQ(stopping, got.size() - 1) << all;
    // The loop fed the watchdog once a second or so over the three seconds.
    EXPECT_GE(std::count(got.begin(), got.end(), "WATCHDOG=1"), 2) << all;
}

// The real bot writes its METRICSFILE: at once in a session, whole (no
// temporary file left), readable by a collector of another user, and at
// the end one that says it is no longer connected.
TEST(ServiceE2e, TheMetricsFileIsWrittenWholeAndSaysWhenTheBotStopped) {
    E2eOptions options(zed_shuts_down("send 1004 WHISPER Zed 0000 \"seen Zed\"\n"
                                      "expect/20 /m Zed Zed joined, left or talked *\n"),
                       "NAME Bot\nPASS pw\nCHAN Lobby\nOWNER Zed\nMETRICSFILE bot.prom\n");
    E2eRun run(options);
    EXPECT_EQ(run_to_the_end(run), "exit code 0");
    ASSERT_TRUE(run.file_exists("bot.prom")) << run.console();
    EXPECT_FALSE(run.file_exists("bot.prom.tmp"));
    EXPECT_EQ(
        std::filesystem::status(run.dir() / "bot.prom").permissions() & std::filesystem::perms::all,
        std::filesystem::perms(0644));
    const std::string metrics = run.read_file("bot.prom");
    for (const std::string& line :
         {std::string("channelbot_build_info{version=\"") + CHANNELBOT_VERSION + "\"} 1\n",
          std::string("\nchannelbot_connected 0\n"),
          std::string("\nchannelbot_reconnects_total 0\n"),
          std::string("\nchannelbot_records{status=\"Master\"} 1\n")}) {
        EXPECT_THAT(metrics, ::testing::HasSubstr(line));
    }
    // The bot sent its login (two lines) and the seen answer at least.
    const std::string sent = "\nchannelbot_lines_sent_total ";
    const std::size_t at = metrics.find(sent);
    ASSERT_NE(at, std::string::npos) << metrics;
    EXPECT_GE(std::stoul(metrics.substr(at + sent.size())), 3u) << metrics;
}

// Without NOTIFY_SOCKET nothing changes: the bot runs as before.
TEST(ServiceE2e, WithoutAManagerTheBotRunsAsBefore) {
    E2eOptions options(zed_shuts_down(""), "NAME Bot\nPASS pw\nCHAN Lobby\nOWNER Zed\n");
    options.bot_env = {{"NOTIFY_SOCKET", ""}};
    E2eRun run(options);
    EXPECT_EQ(run_to_the_end(run), "exit code 0");
}

}  // namespace
}  // namespace channelbot::e2e
