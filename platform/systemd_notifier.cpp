#include "platform/systemd_notifier.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace channelbot {

namespace {

// A status line longer than this says nothing more to a person; the cap
// keeps the message one small datagram whatever the text.
constexpr std::size_t kMaxStatusBytes = 400;

// Whole decimal digits, nothing else; none on overflow.
std::optional<std::uint64_t> whole_number(const char* text) {
    if (text == nullptr || *text == '\0') return std::nullopt;
    std::uint64_t value = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(*c - '0');
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// The sockaddr_un of NOTIFY_SOCKET as bytes, or empty when it names
// nothing this program can send to (a path too long, another kind of
// address).
std::string socket_address(std::string_view name) {
    sockaddr_un at{};
    at.sun_family = AF_UNIX;
    if (name.size() < 2 || (name[0] != '/' && name[0] != '@')) return {};
    // A path needs its terminating zero; an abstract name is its bytes alone.
    const bool abstract = name[0] == '@';
    if (name.size() + (abstract ? 0 : 1) > sizeof at.sun_path) return {};
    std::memcpy(at.sun_path, name.data(), name.size());
    if (abstract) at.sun_path[0] = '\0';
    const std::size_t length = offsetof(sockaddr_un, sun_path) + name.size() + (abstract ? 0 : 1);
    return std::string(reinterpret_cast<const char*>(&at), length);
}

// At most `cap` bytes of `text`, never ending inside a UTF-8 sequence.
std::string_view capped_text(std::string_view text, std::size_t cap) {
    if (text.size() <= cap) return text;
    std::size_t end = cap;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

std::string dropped_news(std::uint64_t count) {
    return count == 1 ? std::string("1 notice to the service manager was dropped")
                      : std::to_string(count) + " notices to the service manager were dropped";
}

}  // namespace

std::optional<std::uint32_t> watchdog_interval_from(const char* usec, const char* pid, pid_t self) {
    if (pid != nullptr) {
        const std::optional<std::uint64_t> meant_for = whole_number(pid);
        if (!meant_for || *meant_for != static_cast<std::uint64_t>(self)) return std::nullopt;
    }
    const std::optional<std::uint64_t> micros = whole_number(usec);
    if (!micros || *micros == 0) return std::nullopt;
    const std::uint64_t ms = std::max<std::uint64_t>(*micros / 1000, 1);
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(ms, std::numeric_limits<std::uint32_t>::max()));
}

SystemdNotifier::SystemdNotifier() {
    const char* name = std::getenv("NOTIFY_SOCKET");
    if (name == nullptr || *name == '\0') return;
    address_ = socket_address(name);
    if (address_.empty()) return;
    // A socket of the bot's own, never blocking: a manager that does not
    // read must cost a dropped message, not a stalled bot.
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0) return;
    watchdog_interval_ms_ = watchdog_interval_from(std::getenv("WATCHDOG_USEC"),
                                                   std::getenv("WATCHDOG_PID"), ::getpid());
}

SystemdNotifier::~SystemdNotifier() {
    if (fd_ >= 0) ::close(fd_);
}

bool SystemdNotifier::notify(std::string message) {
    if (fd_ < 0) return false;
    if (ready_owed_) message = "READY=1\n" + message;
    if (dropped_untold_ > 0) {
        message += "\nSTATUS=";
        message += last_status_.empty() ? dropped_news(dropped_untold_)
                                        : last_status_ + "; " + dropped_news(dropped_untold_);
    }
    const ssize_t sent = ::sendto(fd_, message.data(), message.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr*>(address_.data()),
                                  static_cast<socklen_t>(address_.size()));
    // A datagram goes whole or not at all. Whatever kept it (a full queue,
    // a manager gone), the bot goes on, and the manager hears later.
    if (sent < 0) {
        ++dropped_;
        ++dropped_untold_;
        return false;
    }
    ready_owed_ = false;
    dropped_untold_ = 0;
    return true;
}

void SystemdNotifier::ready() {
    if (fd_ < 0) return;
    ready_owed_ = false;
    if (!notify("READY=1")) ready_owed_ = true;
}

void SystemdNotifier::status(std::string_view text) {
    if (fd_ < 0) return;
    // A line break would end the assignment and let the rest of the text
    // (a server's name, say) read as one of its own ("READY=1").
    std::string clean;
    for (char c : capped_text(text, kMaxStatusBytes)) {
        const auto byte = static_cast<unsigned char>(c);
        clean.push_back(byte < 0x20 || byte == 0x7F ? ' ' : c);
    }
    last_status_ = clean;
    // The news of drops goes in this status itself.
    if (dropped_untold_ > 0) {
        const std::uint64_t untold = dropped_untold_;
        dropped_untold_ = 0;
        if (notify("STATUS=" + clean + "; " + dropped_news(untold))) return;
        dropped_untold_ += untold;
        return;
    }
    (void)notify("STATUS=" + clean);
}

void SystemdNotifier::alive() {
    if (watchdog_interval_ms_) (void)notify("WATCHDOG=1");
}

void SystemdNotifier::stopping() { (void)notify("STOPPING=1"); }

}  // namespace channelbot
