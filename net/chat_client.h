#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/log.h"
#include "net/exit_request.h"
#include "net/outage_log.h"
#include "net/output.h"
#include "net/session.h"
#include "net/session_handler.h"
#include "platform/services.h"

namespace channelbot {

inline constexpr std::size_t kReceiveBufferBytes = 2048;
// A server that sends no line for longer than this is given up.
inline constexpr std::int64_t kMaxSilenceSeconds = 180;
inline constexpr std::uint32_t kReconnectPauseMs = 5000;
inline constexpr std::size_t kMaxTypedLine = 1000;

// The connection to the chat server: the walk along the server ring, the
// login, the session loop that reads lines and hands their events to a
// SessionHandler, and the lines typed at the console. It knows nothing of
// channels, users or commands; every line it sends goes out through the
// Output it is given.
class ChatClient {
  public:
    // `log`, `output` and `exit` outlive the connection.
    ChatClient(Services services, Log& log, Output& output, const ExitRequest& exit);
    ChatClient(const ChatClient&) = delete;
    ChatClient& operator=(const ChatClient&) = delete;

    const Session& session() const { return session_; }
    // NAME as configured: the next login sends it, and until the server
    // names the bot otherwise it is the bot's own name.
    void set_login_name(std::string_view name);
    // The next attempt goes to the first entry of the ring.
    void restart_ring() { current_server_.reset(); }

    // One attempt at the entry after the latest one of `ring` (SERVER
    // entries, a host with or without a port of its own), `port` where the
    // entry names none.
    bool connect_next_server(const std::vector<std::string>& ring, std::uint16_t port);
    // The two login lines: the name, then `password` (never shown).
    void login(std::string_view password);
    // True when there was a connection to close.
    bool close_connection();
    // The session of the connection closed last was ended by the server
    // within a minute of its connect: a failed attempt, which the next one
    // waits kReconnectPauseMs for like any other.
    [[nodiscard]] bool last_session_failed() const { return last_session_failed_; }

    // One line as the session reads it (without its LF): its event, the
    // bot's own name taken from a name event on the way.
    ServerEvent read_line(std::string_view line);

    // Runs passes until the connection fails, the server falls silent for
    // more than kMaxSilenceSeconds, an exit is requested or a stop signal
    // arrives.
    void run_session(SessionHandler& handler);

    // Whether a connection is open.
    [[nodiscard]] bool connected() const { return sock_ != kNoSocket; }
    // Event lines (those that begin with a digit) read since the start.
    [[nodiscard]] std::uint64_t events_received() const { return events_received_; }
    // Connections made after the first.
    [[nodiscard]] std::uint64_t reconnects() const {
        return connections_made_ == 0 ? 0 : connections_made_ - 1;
    }

    // The stop signal received; 0 while none has.
    int stopping() const { return services_.stop.received(); }

  private:
    // An exit or a stop has been asked for: the session ends at once.
    bool ending() const { return exit_.requested().has_value() || stopping() != 0; }
    void poll_console();
    void send_typed_line();
    // The server (or a failure of the connection) ended the session; `line`
    // says how, without its line end.
    void session_ended(std::string line);

    Services services_;
    Log& log_;
    Output& output_;
    const ExitRequest& exit_;
    Session session_;
    OutageLog outages_;
    SocketHandle sock_ = kNoSocket;
    // Index into the ring of the latest attempt; none before the first.
    std::optional<std::size_t> current_server_;
    // A line typed at the console survives a reconnection.
    std::string typed_line_;
    std::uint64_t events_received_ = 0;
    std::uint64_t connections_made_ = 0;
    // The lines of the session in use are shown (no outage keeps them back).
    bool session_shown_ = true;
    // How the server ended the session in use; none while it runs, or when
    // the bot ended it.
    std::optional<std::string> session_end_;
    bool last_session_failed_ = false;
};

}  // namespace channelbot
