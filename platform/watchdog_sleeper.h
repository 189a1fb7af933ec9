#pragma once

#include <cstdint>

#include "platform/clock.h"
#include "platform/watchdog_feeder.h"

namespace channelbot {

// Pauses that feed the watchdog. Every pause (every line sent is followed
// by one) first sends a sign of life when one is due, and a pause that
// outlasts the time until the next is due is cut there, so that a single
// long pause and a run of short ones alike keep the watchdog fed.
class WatchdogSleeper : public Sleeper {
  public:
    // `sleeper` and `feeder` outlive this object.
    WatchdogSleeper(Sleeper& sleeper, WatchdogFeeder& feeder)
        : sleeper_(sleeper), feeder_(feeder) {}
    void sleep_ms(std::uint32_t milliseconds) override;
    void sleep_while_stopping_ms(std::uint32_t milliseconds) override;

  private:
    enum class Kind { pause, while_stopping };
    void sleep(std::uint32_t milliseconds, Kind kind);

    Sleeper& sleeper_;
    WatchdogFeeder& feeder_;
};

}  // namespace channelbot
