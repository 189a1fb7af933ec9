#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/log.h"
#include "platform/clock.h"

namespace channelbot {

// A session the server ends within this long of its connect counts as a
// failed attempt: a server that accepts and closes at once is no server.
inline constexpr std::int64_t kShortestSessionSeconds = 60;

// How connection attempts are counted and told of. While servers answer,
// every attempt in full. When they stop answering the bot still tries every
// five seconds, so that it is back quickly, but an outage of a day would fill
// the log with tens of thousands of lines: the first failed attempt of the
// outage is shown in full, then one line after a minute, after two more,
// and so on, doubling up to once an hour, and a last one when a server
// answers again ("Connected to chat.example.org port 6112 after 362 tries
// over 30 minutes").
//
// A connect is a success only once its session has lasted a minute: one the
// server ends sooner is a failed attempt of the outage like a refused
// connect. The first connect of an outage is told of at once; should its
// session end that soon, the outage goes on, and later connects are told of
// only once one of them has lasted the minute.
class OutageLog {
  public:
    OutageLog(Log& log, Clock& clock);

    // Whether the lines of the next attempt are shown.
    bool shows_attempts() const { return !outage_; }
    // Attempts that failed since the last that connected.
    std::size_t failed_tries() const { return outage_ ? outage_->tries : 0; }
    // What the service manager's status says of the next attempt, at
    // `host` on `port`.
    [[nodiscard]] std::string attempt_status(std::string_view host, std::uint16_t port) const;
    // An attempt failed; `reason` is its last line, without the line end.
    void failed(std::string_view reason);
    // An attempt connected to `shown` (the host, with the address when it
    // has several) on `port`. True when the connection was told of, and with
    // it the lines of its session; false while an outage keeps them back.
    bool connected(std::string_view shown, std::uint16_t port);
    // The session goes on: once it has lasted a minute, its connect ends the
    // outage. Cheap; called once a pass.
    void still_connected();
    // The connection was closed: by the server (or a failure of it), with
    // `reason`, the line that said so; or by the bot itself (a stop, an
    // exit), without one. True when that counts as a failed attempt: the
    // server ended the session within a minute.
    bool connection_closed(std::optional<std::string_view> reason);

  private:
    struct Outage {
        std::size_t tries = 0;
        CalendarTime began;  // the first failure, as the log shows times
        Ticks began_steady = 0;
        Ticks next_report = 0;  // steady clock
        Ticks interval = 0;
        std::string last_reason;
        // A connect of this outage has been told of (its session then
        // ended within a minute): later ones wait until one lasts.
        bool connect_told = false;
    };
    struct Connection {
        std::string shown;
        std::uint16_t port = 0;
        Ticks since = 0;  // steady clock
        bool told = false;
    };
    // The outage is over: its connect is told of if it has not been.
    void end_outage(const Connection& connection);

    Log& log_;
    Clock& clock_;
    std::optional<Outage> outage_;
    // The connection in use, from its connect to its close.
    std::optional<Connection> connection_;
};

}  // namespace channelbot
