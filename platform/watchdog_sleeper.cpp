/*
 * Wraps a sleeper so that every pause also feeds the watchdog: a pause is cut into parts that end
 * when the feeder's next sign of life is due, and one is sent between parts.
 */
#include "platform/watchdog_sleeper.h"

#include <algorithm>
#include <optional>

namespace channelbot {

void WatchdogSleeper::sleep_ms(std::uint32_t milliseconds) { sleep(milliseconds, Kind::pause); }

void WatchdogSleeper::sleep_while_stopping_ms(std::uint32_t milliseconds) {
    sleep(milliseconds, Kind::while_stopping);
}

void WatchdogSleeper::sleep(std::uint32_t milliseconds, Kind kind) {
    feeder_.alive_if_due();
    while (milliseconds > 0) {
        const std::optional<std::uint32_t> until_due = feeder_.ms_until_due();
        // At least 1 ms, so the loop always advances; e.g. 5000 ms with 2000 until due sleeps 2000
        // first, leaving 3000.
        const std::uint32_t part =
            until_due ? std::clamp<std::uint32_t>(*until_due, 1, milliseconds) : milliseconds;
        // A stop cuts a pause short: the parts after it end at once.
        if (kind == Kind::pause) {
            sleeper_.sleep_ms(part);
        } else {
            sleeper_.sleep_while_stopping_ms(part);
        }
        milliseconds -= part;
        feeder_.alive_if_due();
    }
}

}  // namespace channelbot
