#pragma once

#include <cstdint>

namespace channelbot {

// Time stamps are 100-ns intervals since 1601-01-01 00:00 UTC: the unit the
// database and mail files store.
using Ticks = std::uint64_t;
inline constexpr Ticks kTicksPerSecond = 10'000'000;
// Seconds between 1601-01-01 and the Unix epoch.
inline constexpr Ticks kUnixEpochInTicks = 11'644'473'600ULL * kTicksPerSecond;

class Clock {
public:
    virtual ~Clock() = default;
    virtual Ticks now_ticks() = 0;
};

class Sleeper {
public:
    virtual ~Sleeper() = default;
    virtual void sleep_ms(std::uint32_t milliseconds) = 0;
};

}  // namespace channelbot
