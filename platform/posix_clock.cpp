/*
 * Implements the clock and sleeper on POSIX. Wall time comes from CLOCK_REALTIME, shifted to the
 * 1601-based tick epoch; steady time comes from CLOCK_MONOTONIC with its own zero. Local time goes
 * through localtime_r and falls back to UTC. Ordinary sleeps resume after any signal except a stop
 * request, while sleeps during a stop run their full length.
 */
#include "platform/posix_clock.h"

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "platform/posix_stop_signal.h"

namespace channelbot {

Ticks PosixClock::now_ticks() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    // Nanoseconds divided by 100 give the tick unit.
    return kUnixEpochInTicks + static_cast<Ticks>(ts.tv_sec) * kTicksPerSecond +
           static_cast<Ticks>(ts.tv_nsec) / 100;
}

Ticks PosixClock::steady_ticks() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<Ticks>(ts.tv_sec) * kTicksPerSecond + static_cast<Ticks>(ts.tv_nsec) / 100;
}

CalendarTime PosixClock::local_time(Ticks t) {
    // A time before 1970 is shown as the Unix epoch rather than underflowing the unsigned
    // subtraction.
    const Ticks since_epoch = t > kUnixEpochInTicks ? t - kUnixEpochInTicks : 0;
    const time_t seconds = static_cast<time_t>(since_epoch / kTicksPerSecond);
    tm local{};
    if (localtime_r(&seconds, &local) == nullptr) return Clock::local_time(t);
    CalendarTime c;
    c.year = static_cast<std::int64_t>(local.tm_year) + 1900;
    c.month = static_cast<unsigned>(local.tm_mon + 1);
    c.day = static_cast<unsigned>(local.tm_mday);
    c.hour = static_cast<unsigned>(local.tm_hour);
    c.minute = static_cast<unsigned>(local.tm_min);
    c.second = static_cast<unsigned>(local.tm_sec);
    return c;
}

namespace {

// False when a stop signal ended the sleep.
bool sleep_unless_stopped(std::uint32_t milliseconds) {
    if (posix_stop_requested()) return false;
    // 1500 ms becomes {1 s, 500000000 ns}.
    timespec left{static_cast<time_t>(milliseconds / 1000),
                  static_cast<long>(milliseconds % 1000) * 1'000'000L};
    // A signal cuts the sleep short; the pacing still wants the rest of it,
    // unless the signal asks the program to stop.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
        if (posix_stop_requested()) return false;
    }
    return true;
}

}  // namespace

void PosixSleeper::sleep_ms(std::uint32_t milliseconds) {
    (void)sleep_unless_stopped(milliseconds);
}

void PosixSleeper::sleep_while_stopping_ms(std::uint32_t milliseconds) {
    timespec left{static_cast<time_t>(milliseconds / 1000),
                  static_cast<long>(milliseconds % 1000) * 1'000'000L};
    // Resumes after every signal, including a stop request, until the whole time has passed.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

}  // namespace channelbot
