// The watchdog fed by time: whatever the loop is doing, a sign of life goes
// to the service manager once half the watchdog's interval has passed since
// the last, at every pause, whoever sent the last one.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/watchdog_feeder.h"
#include "platform/watchdog_sleeper.h"
#include "support/fakes.h"

namespace channelbot {
namespace {

using testing::FakeClock;
using testing::FakeServiceNotifier;
using testing::FakeSleeper;

constexpr std::uint32_t kUnitWatchdogMs = 60000;  // WatchdogSec=60

// A manager that notes when each sign of life came, in milliseconds of the
// fake clock since the test began.
struct TimedManager : FakeServiceNotifier {
    FakeClock& clock;
    Ticks began;
    std::vector<std::int64_t> pings_ms;
    explicit TimedManager(FakeClock& c) : clock(c), began(c.steady) {
        watchdog_ms = kUnitWatchdogMs;
    }
    void alive() override {
        FakeServiceNotifier::alive();
        pings_ms.push_back(static_cast<std::int64_t>((clock.steady - began) / 10000));
    }
};

struct Fed {
    FakeClock clock;
    FakeSleeper pauses{&clock};
    TimedManager manager{clock};
    WatchdogFeeder feeder{manager, clock};
    WatchdogSleeper sleeper{pauses, feeder};

    std::int64_t now_ms() const {
        return static_cast<std::int64_t>((clock.steady - manager.began) / 10000);
    }
    // The longest time the manager went without a sign of life, up to now.
    std::int64_t longest_silence_ms() const {
        std::int64_t last = 0;
        std::int64_t longest = 0;
        for (std::int64_t ping : manager.pings_ms) {
            longest = std::max(longest, ping - last);
            last = ping;
        }
        return std::max(longest, now_ms() - last);
    }
};

// Paced output: a Regular's list of 274 operators went out as 28 lines 3.3 s
// apart, and no single pause was long enough to be cut.
TEST(WatchdogSleeper, ARunOfShortPausesPingsAtLeastEveryHalfInterval) {
    struct Case {
        const char* label;
        std::vector<std::uint32_t> pauses_ms;
    } cases[] = {
        {"28 lines of a long answer", std::vector<std::uint32_t>(28, 3300)},
        {"20 greetings", std::vector<std::uint32_t>(20, 3475)},
        {"one long pause", {100000}},
        {"pauses of every length", {100, 29999, 1, 30000, 45000, 7900, 7900, 7900, 61000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Fed f;
        std::uint64_t slept = 0;
        for (std::uint32_t ms : c.pauses_ms) {
            f.sleeper.sleep_ms(ms);
            slept += ms;
        }
        EXPECT_LE(f.longest_silence_ms(), kUnitWatchdogMs / 2);
        // The pauses are kept whole: the watchdog cuts them, never shortens.
        std::uint64_t paused = 0;
        for (std::uint32_t ms : f.pauses.pauses) paused += ms;
        EXPECT_EQ(paused, slept);
        // And it is not pinged for nothing: about twice an interval.
        EXPECT_LE(f.manager.pings_ms.size(), slept / (kUnitWatchdogMs / 2) + 2);
    }
}

// The loop's tick and a connection attempt send signs of life of their
// own: the pauses count from the last, whoever sent it.
TEST(WatchdogSleeper, ASignOfLifeFromElsewhereCountsToo) {
    Fed f;
    f.sleeper.sleep_ms(1000);  // the first pause pings: none has been sent
    ASSERT_EQ(f.manager.pings_ms, (std::vector<std::int64_t>{0}));
    f.clock.advance_seconds(20);
    f.feeder.alive();  // the tick, at 21 s
    f.sleeper.sleep_ms(20000);
    // Due at 51 s, not at 30 s.
    EXPECT_EQ(f.manager.pings_ms, (std::vector<std::int64_t>{0, 21000}));
    f.sleeper.sleep_ms(20000);
    EXPECT_EQ(f.manager.pings_ms, (std::vector<std::int64_t>{0, 21000, 51000}));
}

TEST(WatchdogSleeper, WithoutAWatchdogNothingIsSentAndPausesStayWhole) {
    Fed f;
    f.manager.watchdog_ms.reset();
    f.sleeper.sleep_ms(100000);
    f.sleeper.sleep_while_stopping_ms(1000);
    EXPECT_TRUE(f.manager.messages.empty());
    EXPECT_EQ(f.pauses.pauses, (std::vector<std::uint32_t>{100000, 1000}));
}

// The rest of what the manager is told passes through unchanged.
TEST(WatchdogFeeder, PassesEveryOtherMessageOn) {
    Fed f;
    f.feeder.ready();
    f.feeder.status("In Lobby");
    f.feeder.stopping();
    EXPECT_EQ(f.manager.messages,
              (std::vector<std::string>{"READY=1", "STATUS=In Lobby", "STOPPING=1"}));
    EXPECT_EQ(f.feeder.watchdog_interval_ms(), kUnitWatchdogMs);
}

}  // namespace
}  // namespace channelbot
