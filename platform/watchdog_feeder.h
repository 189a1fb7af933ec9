#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/clock.h"
#include "platform/service_notifier.h"

namespace channelbot {

// The service manager's watchdog, fed by time rather than by where the
// loop happens to be. Every message goes on to the manager's notifier; a
// sign of life, whoever sends it (the loop's tick, a connection attempt),
// is noted, and alive_if_due() sends one when half the watchdog's interval
// has passed since the last. So a run of pacing pauses, each short, never
// starves the watchdog: each pause asks.
class WatchdogFeeder : public ServiceNotifier {
  public:
    // `manager` and `clock` outlive this object.
    WatchdogFeeder(ServiceNotifier& manager, Clock& clock);

    void ready() override { manager_.ready(); }
    void status(std::string_view text) override { manager_.status(text); }
    void alive() override;
    void stopping() override { manager_.stopping(); }
    [[nodiscard]] std::optional<std::uint32_t> watchdog_interval_ms() const override {
        return manager_.watchdog_interval_ms();
    }
    [[nodiscard]] std::uint64_t dropped_notices() const override {
        return manager_.dropped_notices();
    }

    // A sign of life, when half the interval has passed since the last one
    // (or none has been sent yet).
    void alive_if_due();
    // How long until alive_if_due() will send, in milliseconds (0: it would
    // now); none without a watchdog.
    [[nodiscard]] std::optional<std::uint32_t> ms_until_due();

  private:
    ServiceNotifier& manager_;
    Clock& clock_;
    // The steady clock at the last sign of life; none before the first.
    std::optional<Ticks> last_alive_;
};

}  // namespace channelbot
