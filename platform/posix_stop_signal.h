#pragma once

#include <string_view>

#include "platform/stop_signal.h"

namespace channelbot {

// Catches SIGTERM and SIGINT for the life of the object (SIGHUP asks for a
// reload instead: reload_signal.h). The
// handlers interrupt blocking calls rather than resume them, so that a
// pacing pause or a wait for the server ends at once.
class PosixStopSignal : public StopSignal {
  public:
    PosixStopSignal();
    PosixStopSignal(const PosixStopSignal&) = delete;
    PosixStopSignal& operator=(const PosixStopSignal&) = delete;
    [[nodiscard]] int received() const override;
};

// Whether a stop signal has arrived: for the sleeper, which has no other
// way to learn of it.
[[nodiscard]] bool posix_stop_requested();

// Waits, as poll() does, for `events` on `fd` for up to `timeout_ms` but no
// longer than a second (negative: a second), and sets `revents`. A stop
// signal that came before the wait ends it at once: -1 with errno EINTR, as
// for any signal that cuts the wait short. A caller that waits longer calls
// again.
[[nodiscard]] int poll_unless_stopped(int fd, short events, int timeout_ms, short& revents);

// "SIGTERM" and so on, for the log.
[[nodiscard]] std::string_view signal_name(int signal);

// Ends the process by `signal` with its default action, as if it had never
// been caught: shells and supervisors see a stop by that signal.
[[noreturn]] void end_by_signal(int signal);

}  // namespace channelbot
