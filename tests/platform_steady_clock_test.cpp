#include <gtest/gtest.h>

#include "platform/posix_clock.h"

namespace channelbot {
namespace {

// The steady clock never goes back between readings, and a pause shows in
// it; its zero is not the wall clock's.
TEST(PosixSteadyClock, MovesOnlyForward) {
    PosixClock clock;
    PosixSleeper sleeper;
    Ticks last = clock.steady_ticks();
    for (int i = 0; i < 1000; ++i) {
        const Ticks now = clock.steady_ticks();
        ASSERT_GE(now, last);
        last = now;
    }
    sleeper.sleep_ms(20);
    EXPECT_GE(clock.steady_ticks() - last, 20 * kTicksPerSecond / 1000);
}

}  // namespace
}  // namespace channelbot
