#pragma once

#include "platform/clock.h"

namespace channelbot {

class PosixClock : public Clock {
  public:
    [[nodiscard]] Ticks now_ticks() override;
    [[nodiscard]] Ticks steady_ticks() override;
    [[nodiscard]] CalendarTime local_time(Ticks t) override;
};

class PosixSleeper : public Sleeper {
  public:
    void sleep_ms(std::uint32_t milliseconds) override;
};

}  // namespace channelbot
