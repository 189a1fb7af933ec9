#pragma once

#include <cstdint>

namespace channelbot {

// A wall-clock reading as a calendar shows it.
struct CalendarTime {
    std::int64_t year = 1970;
    unsigned month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// Time stamps are 100-ns intervals since 1601-01-01 00:00 UTC: the unit the
// database and mail files store.
using Ticks = std::uint64_t;
inline constexpr Ticks kTicksPerSecond = 10'000'000;
// Seconds between 1601-01-01 and the Unix epoch.
inline constexpr Ticks kUnixEpochInTicks = 11'644'473'600ULL * kTicksPerSecond;

// Whole seconds from `then` to `now`, negative for a time in the future.
inline std::int64_t seconds_between(Ticks then, Ticks now) {
    auto diff = static_cast<std::int64_t>(now - then);
    return diff / static_cast<std::int64_t>(kTicksPerSecond);
}

class Clock {
  public:
    virtual ~Clock() = default;
    // The wall clock: what stored time stamps hold. A time sync may step it
    // either way.
    [[nodiscard]] virtual Ticks now_ticks() = 0;
    // A clock that only moves forward, in the same unit, for durations kept
    // in memory (how long a member has been listed, a meeting's age). Its
    // zero is arbitrary, so its readings are never stored or shown.
    [[nodiscard]] virtual Ticks steady_ticks() = 0;
    // A wall-clock reading in the machine's time zone, as the log and the
    // reports show it. This version gives UTC, which fakes keep so that no
    // test depends on the zone of the machine it runs on.
    [[nodiscard]] virtual CalendarTime local_time(Ticks t);
};

class Sleeper {
  public:
    virtual ~Sleeper() = default;
    virtual void sleep_ms(std::uint32_t milliseconds) = 0;
    // The same, where a stop has been asked for already and the sleep is
    // part of what the stop still has to do.
    virtual void sleep_while_stopping_ms(std::uint32_t milliseconds) { sleep_ms(milliseconds); }
};

}  // namespace channelbot
