#pragma once

#include <string_view>

#include "platform/clock.h"

namespace channelbot {

// Sent for a member below Operator while a meeting lasts.
inline constexpr std::string_view kMeetingKick = "/kick %s A private meeting is in progress\r\n";

// A private meeting of operators: while it lasts, joins below Operator are
// kicked, and the tick ends it after a while.
class Meeting {
  public:
    bool active() const { return active_; }
    // Steady clock: a step of the wall clock must not stretch or cut it.
    Ticks started() const { return started_; }
    void start(Ticks steady_now) {
        active_ = true;
        started_ = steady_now;
    }
    void end() { active_ = false; }

  private:
    bool active_ = false;
    Ticks started_ = 0;
};

}  // namespace channelbot
