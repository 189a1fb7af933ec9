#pragma once

#include "platform/clock.h"
#include "platform/service_notifier.h"

namespace channelbot {

class PosixClock : public Clock {
  public:
    [[nodiscard]] Ticks now_ticks() override;
    [[nodiscard]] Ticks steady_ticks() override;
    [[nodiscard]] CalendarTime local_time(Ticks t) override;
};

// Sleeps on the system's clock. A stop signal ends a sleep at once; any
// other signal does not shorten it. Given a notifier whose service manager
// runs a watchdog, a long sleep is cut into slices of at most half its
// interval, with alive() between them, so that a pacing pause never looks
// like a hang.
class PosixSleeper : public Sleeper {
  public:
    // `notifier`, when given, outlives this object.
    explicit PosixSleeper(ServiceNotifier* notifier = nullptr) : notifier_(notifier) {}
    void sleep_ms(std::uint32_t milliseconds) override;
    // Signals do not shorten it; it is short, and the service manager's
    // stop time-out bounds it anyway.
    void sleep_while_stopping_ms(std::uint32_t milliseconds) override;

  private:
    ServiceNotifier* notifier_;
};

}  // namespace channelbot
