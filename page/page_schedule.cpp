/*
 * Decides when the running bot rewrites its page, using steady-clock ticks. changed() marks that
 * something changed; due() is true only when a change is pending and the interval has passed since
 * the last attempt. written() clears the change, while failed() keeps it and only restarts the
 * wait.
 */
#include "page/page_schedule.h"

#include <algorithm>

namespace channelbot {

void PageSchedule::set_minutes(std::int32_t minutes) {
    // Minutes are clamped to at least 1 before being converted, so the interval is never zero. For
    // example, 15 minutes gives 900 seconds of ticks.
    interval_ = static_cast<Ticks>(std::max<std::int32_t>(minutes, 1)) * 60 * kTicksPerSecond;
}

bool PageSchedule::due(Ticks steady_now) const {
    if (!changed_) return false;
    // A steady time earlier than the last attempt also counts as due, so a page is not held back
    // indefinitely.
    return !last_ || steady_now - *last_ >= interval_ || steady_now < *last_;
}

void PageSchedule::written(Ticks steady_now) {
    last_ = steady_now;
    // Clearing the change means nothing more is written until changed() is called again.
    changed_ = false;
}

}  // namespace channelbot
