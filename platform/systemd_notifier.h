#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/service_notifier.h"

namespace channelbot {

// The interval WATCHDOG_USEC (`usec`) asks for, in milliseconds, when it is
// meant for the process `self`: WATCHDOG_PID (`pid`), when set, must name
// it, since a watchdog of the script that started the bot is not the bot's.
// None for a missing, malformed or zero interval.
[[nodiscard]] std::optional<std::uint32_t> watchdog_interval_from(const char* usec, const char* pid,
                                                                  pid_t self);

// The service manager's notification protocol: each message is one
// datagram of "KEY=value" lines sent to the Unix socket that NOTIFY_SOCKET
// names (a path, or an abstract socket when it begins with "@"), and
// WATCHDOG_USEC gives the interval of the watchdog. Without NOTIFY_SOCKET
// nothing is sent and no watchdog is fed. Reads the environment once, when
// made.
//
// Nothing here ever waits: a manager that does not read its socket must not
// stall the bot, nor keep a stop from ending it. A message that finds the
// socket's queue full is dropped and counted; the next one that gets
// through also carries the last status with the count ("...; 3 notices to
// the service manager were dropped"), and READY=1 goes along with every
// message until one that holds it has been taken.
class SystemdNotifier : public ServiceNotifier {
  public:
    SystemdNotifier();
    ~SystemdNotifier() override;
    SystemdNotifier(const SystemdNotifier&) = delete;
    SystemdNotifier& operator=(const SystemdNotifier&) = delete;

    void ready() override;
    void status(std::string_view text) override;
    void alive() override;
    void stopping() override;
    [[nodiscard]] std::optional<std::uint32_t> watchdog_interval_ms() const override {
        return watchdog_interval_ms_;
    }
    [[nodiscard]] std::uint64_t dropped_notices() const override { return dropped_; }

  private:
    // Sends `message` (with what earlier drops left to say); false when it
    // was dropped.
    bool notify(std::string message);

    int fd_ = -1;
    // The socket's address as sockaddr_un bytes, and their length.
    std::string address_;
    std::optional<std::uint32_t> watchdog_interval_ms_;
    bool ready_owed_ = false;
    // The last status asked for, as sent (without news of drops).
    std::string last_status_;
    std::uint64_t dropped_ = 0;
    // Dropped since the manager last heard how many were.
    std::uint64_t dropped_untold_ = 0;
};

}  // namespace channelbot
