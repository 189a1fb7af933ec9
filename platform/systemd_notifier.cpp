#include "platform/systemd_notifier.h"

#include <systemd/sd-daemon.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

namespace channelbot {

namespace {

// A status line longer than this says nothing more to a person; the cap
// keeps the message one small datagram whatever the text.
constexpr std::size_t kMaxStatusBytes = 400;

}  // namespace

SystemdNotifier::SystemdNotifier() {
    const char* socket = std::getenv("NOTIFY_SOCKET");
    enabled_ = socket != nullptr && *socket != '\0';
    if (!enabled_) return;
    std::uint64_t usec = 0;
    // Also checks WATCHDOG_PID: a watchdog meant for another process (the
    // bot started from a script that a service runs) is not this one's.
    if (sd_watchdog_enabled(0, &usec) > 0 && usec > 0) {
        const std::uint64_t ms = std::max<std::uint64_t>(usec / 1000, 1);
        watchdog_interval_ms_ = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(ms, std::numeric_limits<std::uint32_t>::max()));
    }
}

void SystemdNotifier::notify(const char* message) {
    if (!enabled_) return;
    // A manager that cannot be told is no reason to stop: the result is
    // only what systemd itself would log.
    (void)sd_notify(0, message);
}

void SystemdNotifier::ready() { notify("READY=1"); }

void SystemdNotifier::status(std::string_view text) {
    if (!enabled_) return;
    // A line break would end the assignment and let the rest of the text
    // (a server's name, say) read as one of its own ("READY=1").
    std::string message = "STATUS=";
    for (char c : text.substr(0, kMaxStatusBytes)) {
        const auto byte = static_cast<unsigned char>(c);
        message.push_back(byte < 0x20 || byte == 0x7F ? ' ' : c);
    }
    notify(message.c_str());
}

void SystemdNotifier::alive() {
    if (watchdog_interval_ms_) notify("WATCHDOG=1");
}

void SystemdNotifier::stopping() { notify("STOPPING=1"); }

}  // namespace channelbot
