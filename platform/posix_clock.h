#pragma once

#include "platform/clock.h"

namespace channelbot {

class PosixClock : public Clock {
  public:
    [[nodiscard]] Ticks now_ticks() override;
    [[nodiscard]] Ticks steady_ticks() override;
    [[nodiscard]] CalendarTime local_time(Ticks t) override;
};

// Sleeps on the system's clock. A stop signal ends a sleep at once; any
// other signal does not shorten it. (WatchdogSleeper feeds the service
// manager's watchdog around it.)
class PosixSleeper : public Sleeper {
  public:
    void sleep_ms(std::uint32_t milliseconds) override;
    // Signals do not shorten it; it is short, and the service manager's
    // stop time-out bounds it anyway.
    void sleep_while_stopping_ms(std::uint32_t milliseconds) override;
};

}  // namespace channelbot
