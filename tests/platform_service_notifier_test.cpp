// What the service manager is told, read from a datagram socket of the
// test's own standing in for the manager's; and the pacing sleep that feeds
// the watchdog. The environment is set in a child process only.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix_clock.h"
#include "platform/systemd_notifier.h"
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

TEST(PosixSleeper, ALongSleepFeedsTheWatchdogBetweenSlices) {
    struct Case {
        const char* label;
        std::optional<std::uint32_t> watchdog_ms;
        std::uint32_t sleep_ms;
        std::size_t alive_calls;
    } cases[] = {
        {"no watchdog", std::nullopt, 60, 0},
        {"slices of half the interval", 40, 100, 4},
        {"a sleep shorter than a slice", 400, 60, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        testing::FakeServiceNotifier notifier;
        notifier.watchdog_ms = c.watchdog_ms;
        PosixSleeper sleeper(&notifier);
        PosixClock clock;
        const Ticks started = clock.steady_ticks();
        sleeper.sleep_ms(c.sleep_ms);
        const Ticks slept_ms = (clock.steady_ticks() - started) / (kTicksPerSecond / 1000);
        EXPECT_GE(slept_ms, c.sleep_ms);
        EXPECT_EQ(notifier.messages, std::vector<std::string>(c.alive_calls, "WATCHDOG=1"));
    }
}

}  // namespace
}  // namespace channelbot
