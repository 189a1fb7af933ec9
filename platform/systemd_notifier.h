#pragma once

#include "platform/service_notifier.h"

namespace channelbot {

// The notification protocol of systemd (sd_notify): messages go to the
// socket named by NOTIFY_SOCKET, and WATCHDOG_USEC gives the interval of
// the watchdog. Without NOTIFY_SOCKET, nothing is sent and no watchdog is
// fed. Reads the environment once, when made.
class SystemdNotifier : public ServiceNotifier {
  public:
    SystemdNotifier();

    void ready() override;
    void status(std::string_view text) override;
    void alive() override;
    void stopping() override;
    [[nodiscard]] std::optional<std::uint32_t> watchdog_interval_ms() const override {
        return watchdog_interval_ms_;
    }

  private:
    void notify(const char* message);

    bool enabled_ = false;
    std::optional<std::uint32_t> watchdog_interval_ms_;
};

}  // namespace channelbot
