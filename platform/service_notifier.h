#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace channelbot {

// What the program tells the service manager that runs it: that start-up is
// over, what it is doing, that it is still alive, that it is stopping.
// Outside a service manager every call does nothing.
class ServiceNotifier {
  public:
    virtual ~ServiceNotifier() = default;
    // Start-up is over: the configuration and the data files were good.
    virtual void ready() = 0;
    // One line of what the program is doing, for `systemctl status`. Line
    // breaks and other control bytes in it are sent as blanks.
    virtual void status(std::string_view text) = 0;
    // The program is not stuck: due at least once every watchdog interval.
    virtual void alive() = 0;
    virtual void stopping() = 0;
    // How often alive() is due, in milliseconds; none when no watchdog
    // watches the program.
    [[nodiscard]] virtual std::optional<std::uint32_t> watchdog_interval_ms() const = 0;
    // Messages that could not be sent (the manager's queue was full) since
    // the program started.
    [[nodiscard]] virtual std::uint64_t dropped_notices() const { return 0; }
};

}  // namespace channelbot
