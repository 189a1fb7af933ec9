#include "platform/watchdog_feeder.h"

#include <algorithm>

namespace channelbot {

namespace {

constexpr Ticks kTicksPerMs = kTicksPerSecond / 1000;

}  // namespace

WatchdogFeeder::WatchdogFeeder(ServiceNotifier& manager, Clock& clock)
    : manager_(manager), clock_(clock) {}

void WatchdogFeeder::alive() {
    manager_.alive();
    last_alive_ = clock_.steady_ticks();
}

std::optional<std::uint32_t> WatchdogFeeder::ms_until_due() {
    const std::optional<std::uint32_t> interval = manager_.watchdog_interval_ms();
    if (!interval) return std::nullopt;
    if (!last_alive_) return 0;
    // Half the interval leaves the other half for whatever the loop is in
    // when the time comes: a save, a line handled, a connect.
    const Ticks due = *last_alive_ + Ticks{std::max<std::uint32_t>(*interval / 2, 1)} * kTicksPerMs;
    const Ticks now = clock_.steady_ticks();
    if (now >= due) return 0;
    return static_cast<std::uint32_t>((due - now + kTicksPerMs - 1) / kTicksPerMs);
}

void WatchdogFeeder::alive_if_due() {
    const std::optional<std::uint32_t> wait = ms_until_due();
    if (wait && *wait == 0) alive();
}

}  // namespace channelbot
