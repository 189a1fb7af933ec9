#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/log.h"
#include "platform/clock.h"

namespace channelbot {

// How connection attempts are told of. While servers answer, every attempt
// in full. When they stop answering the bot still tries every five
// seconds, so that it is back quickly, but an outage of a day would fill
// the log with tens of thousands of lines: the first failed attempt of the
// outage is shown in full, then one line after a minute, after two more,
// and so on, doubling up to once an hour, and a last one when a server
// answers again.
class OutageLog {
  public:
    OutageLog(Log& log, Clock& clock);

    // Whether the lines of the next attempt are shown.
    bool shows_attempts() const { return !outage_; }
    // Attempts that failed since the last that connected.
    std::size_t failed_tries() const { return outage_ ? outage_->tries : 0; }
    // An attempt failed; `reason` is its last line, without the line end.
    void failed(std::string_view reason);
    // An attempt connected to `shown` (the host, with the address when it
    // has several) on `port`.
    void connected(std::string_view shown, std::uint16_t port);

  private:
    struct Outage {
        std::size_t tries = 0;
        CalendarTime began;     // the first failure, as the log shows times
        Ticks next_report = 0;  // steady clock
        Ticks interval = 0;
        std::string last_reason;
    };
    Log& log_;
    Clock& clock_;
    std::optional<Outage> outage_;
};

}  // namespace channelbot
