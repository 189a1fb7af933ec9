// What the service manager is told, read from a datagram socket of the
// test's own standing in for the manager's (one that reads nothing
// included); and the pauses that feed the watchdog. The environment is set
// in a child process only.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix_clock.h"
#include "platform/systemd_notifier.h"
#include "platform/watchdog_feeder.h"
#include "platform/watchdog_sleeper.h"
#include "support/fakes.h"
#include "support/in_child.h"
#include "support/scratch_folder.h"

namespace channelbot {
namespace {

// A datagram socket bound in a scratch folder, as NOTIFY_SOCKET names one.
struct ManagerSocket {
    testing::ScratchFolder dir;
    std::string path = dir.file("notify");
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ManagerSocket() {
        sockaddr_un at{};
        at.sun_family = AF_UNIX;
        EXPECT_LT(path.size(), sizeof at.sun_path);
        std::memcpy(at.sun_path, path.c_str(), path.size() + 1);
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    }
    ~ManagerSocket() { ::close(fd); }
    // Every message waiting, in the order sent.
    std::vector<std::string> messages() {
        std::vector<std::string> got;
        pollfd p{fd, POLLIN, 0};
        while (::poll(&p, 1, 0) > 0) {
            char buffer[4096];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n < 0) break;
            got.emplace_back(buffer, static_cast<std::size_t>(n));
        }
        return got;
    }
};

struct Environment {
    const char* notify_socket = nullptr;
    const char* watchdog_usec = nullptr;
};

// In a child with `env`: every call of the notifier, in turn. Exits with
// the watchdog interval in seconds (0 for none).
int notify_everything(const Environment& env) {
    return testing::run_in_child(
        [&env] {
            for (const auto& [name, value] : {std::pair{"NOTIFY_SOCKET", env.notify_socket},
                                              std::pair{"WATCHDOG_USEC", env.watchdog_usec}}) {
                if (value)
                    ::setenv(name, value, 1);
                else
                    ::unsetenv(name);
            }
            ::unsetenv("WATCHDOG_PID");
            SystemdNotifier notifier;
            notifier.ready();
            notifier.status("Connected to 127.0.0.1 port 6112");
            notifier.status("a name\nREADY=1\x1B[2J");
            notifier.alive();
            notifier.stopping();
            const std::optional<std::uint32_t> interval = notifier.watchdog_interval_ms();
            return interval ? static_cast<int>(*interval / 1000) : 0;
        },
        10);
}

TEST(SystemdNotifier, EachMessageArrivesAsSent) {
    ManagerSocket manager;
    EXPECT_EQ(notify_everything({manager.path.c_str(), "4000000"}), 4);
    const std::vector<std::string> expected = {
        "READY=1",
        "STATUS=Connected to 127.0.0.1 port 6112",
        // A line break cannot make a second assignment of a hostile text.
        "STATUS=a name READY=1 [2J",
        "WATCHDOG=1",
        "STOPPING=1",
    };
    EXPECT_EQ(manager.messages(), expected);
}

TEST(SystemdNotifier, WithoutAWatchdogAliveSaysNothing) {
    ManagerSocket manager;
    EXPECT_EQ(notify_everything({manager.path.c_str(), nullptr}), 0);
    const std::vector<std::string> expected = {
        "READY=1",
        "STATUS=Connected to 127.0.0.1 port 6112",
        "STATUS=a name READY=1 [2J",
        "STOPPING=1",
    };
    EXPECT_EQ(manager.messages(), expected);
}

TEST(SystemdNotifier, OutsideAServiceManagerNothingIsSentAndNoWatchdogIsFed) {
    ManagerSocket manager;
    EXPECT_EQ(notify_everything({nullptr, "4000000"}), 0);
    EXPECT_TRUE(manager.messages().empty());
}

TEST(WatchdogSleeper, ARealSleepFeedsTheWatchdogEveryHalfInterval) {
    struct Case {
        const char* label;
        std::optional<std::uint32_t> watchdog_ms;
        std::uint32_t sleep_ms;
        std::size_t alive_calls;
    } cases[] = {
        {"no watchdog", std::nullopt, 60, 0},
        // At the start (none sent yet), then each time half the interval
        // has passed: after 20, 40, 60, 80 and 100 ms.
        {"every half interval", 40, 100, 6},
        {"a sleep shorter than half the interval", 400, 60, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        testing::FakeServiceNotifier manager;
        manager.watchdog_ms = c.watchdog_ms;
        PosixClock clock;
        WatchdogFeeder notifier(manager, clock);
        PosixSleeper pauses;
        WatchdogSleeper sleeper(pauses, notifier);
        const Ticks started = clock.steady_ticks();
        sleeper.sleep_ms(c.sleep_ms);
        const Ticks slept_ms = (clock.steady_ticks() - started) / (kTicksPerSecond / 1000);
        EXPECT_GE(slept_ms, c.sleep_ms);
        EXPECT_EQ(manager.messages, std::vector<std::string>(c.alive_calls, "WATCHDOG=1"));
    }
}

TEST(SystemdNotifier, TheWatchdogIntervalIsTheProcesssOwnOnly) {
    struct Case {
        const char* label;
        const char* usec;
        const char* pid;
        std::optional<std::uint32_t> interval_ms;
    } cases[] = {
        {"a minute", "60000000", nullptr, 60000},
        {"meant for this process", "2000000", "4242", 2000},
        {"meant for another process", "2000000", "4243", std::nullopt},
        {"a pid that is no number", "2000000", "42x", std::nullopt},
        {"none", nullptr, nullptr, std::nullopt},
        {"zero", "0", nullptr, std::nullopt},
        {"not a number", "60s", nullptr, std::nullopt},
        {"negative", "-5", nullptr, std::nullopt},
        {"beyond 64 bits", "99999999999999999999999", nullptr, std::nullopt},
        {"below a millisecond", "500", nullptr, 1},
        {"beyond 32 bits of milliseconds", "18446744073709551615", nullptr, 4294967295u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(watchdog_interval_from(c.usec, c.pid, 4242), c.interval_ms);
    }
}

// A manager that reads nothing: its socket's queue fills, and every further
// message is dropped at once instead of waiting for room. When room comes
// again, the next message also carries the last status and the count.
TEST(SystemdNotifier, AQueueNobodyReadsDropsAndCountsInsteadOfWaiting) {
    ManagerSocket manager;
    const std::string count_file = manager.dir.file("dropped");
    const int code = testing::run_in_child(
        [&manager, &count_file] {
            ::setenv("NOTIFY_SOCKET", manager.path.c_str(), 1);
            ::setenv("WATCHDOG_USEC", "2000000", 1);
            ::unsetenv("WATCHDOG_PID");
            SystemdNotifier notifier;
            notifier.status("In Lobby");
            // Far more than any queue holds; a blocking send would hang
            // here until the child's alarm.
            for (int i = 0; i < 5000; ++i) notifier.alive();
            const std::uint64_t dropped = notifier.dropped_notices();
            if (dropped == 0) return 10;
            // Room for one more.
            char buffer[512];
            if (::recv(manager.fd, buffer, sizeof buffer, 0) <= 0) return 11;
            notifier.alive();
            if (notifier.dropped_notices() != dropped) return 12;
            std::FILE* out = std::fopen(count_file.c_str(), "w");
            if (out == nullptr) return 13;
            std::fprintf(out, "%llu", static_cast<unsigned long long>(dropped));
            std::fclose(out);
            return 0;
        },
        10);
    ASSERT_EQ(code, 0) << "the child failed or hung";
    std::FILE* in = std::fopen(count_file.c_str(), "r");
    ASSERT_NE(in, nullptr);
    unsigned long long dropped = 0;
    EXPECT_EQ(std::fscanf(in, "%llu", &dropped), 1);
    std::fclose(in);
    const std::vector<std::string> got = manager.messages();
    ASSERT_FALSE(got.empty());
    // What the queue held (the status was read by the child), then the
    // message that found room, with the news.
    EXPECT_EQ(got.front(), "WATCHDOG=1");
    EXPECT_EQ(got.back(), "WATCHDOG=1\nSTATUS=In Lobby; " + std::to_string(dropped) +
                              " notices to the service manager were dropped");
    // 5002 messages: each arrived (one of them read by the child) or was
    // counted.
    EXPECT_EQ(got.size() + 1 + dropped, 5002u);
}

// READY=1 that found the queue full goes with the next message that gets
// through; a status change carries the count itself.
TEST(SystemdNotifier, ADroppedReadyGoesWithTheNextMessage) {
    ManagerSocket manager;
    const int code = testing::run_in_child(
        [&manager] {
            ::setenv("NOTIFY_SOCKET", manager.path.c_str(), 1);
            ::unsetenv("WATCHDOG_USEC");
            ::unsetenv("WATCHDOG_PID");
            SystemdNotifier notifier;
            int queued = 0;
            while (notifier.dropped_notices() == 0 && queued < 2000) {
                notifier.status("filling");
                ++queued;
            }
            notifier.ready();  // dropped too
            if (notifier.dropped_notices() != 2) return 10;
            char buffer[512];
            while (::recv(manager.fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
            }
            notifier.status("Connected, in no channel yet");
            notifier.stopping();
            return 0;
        },
        10);
    ASSERT_EQ(code, 0);
    const std::vector<std::string> expected = {
        "READY=1\nSTATUS=Connected, in no channel yet; 2 notices to the service manager were "
        "dropped",
        "STOPPING=1",
    };
    EXPECT_EQ(manager.messages(), expected);
}

// NOTIFY_SOCKET beginning with "@" names a socket in the abstract namespace.
TEST(SystemdNotifier, AnAbstractSocketIsReached) {
    const std::string name = "channelbot-test-" + std::to_string(::getpid());
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un at{};
    at.sun_family = AF_UNIX;
    std::memcpy(at.sun_path + 1, name.data(), name.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&at),
                     static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size())),
              0);
    const std::string variable = "@" + name;
    const int code = testing::run_in_child(
        [&variable] {
            ::setenv("NOTIFY_SOCKET", variable.c_str(), 1);
            SystemdNotifier notifier;
            notifier.ready();
            return static_cast<int>(notifier.dropped_notices());
        },
        10);
    EXPECT_EQ(code, 0);
    char buffer[64];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    ::close(fd);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(std::max<ssize_t>(n, 0))), "READY=1");
}

}  // namespace
}  // namespace channelbot
