#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/event_parser.h"
#include "net/output.h"
#include "platform/services.h"

namespace channelbot {

inline constexpr std::uint16_t kDefaultPort = 6112;
inline constexpr std::size_t kReceiveBufferBytes = 2048;
inline constexpr int kMaxIdlePasses = 180;
inline constexpr std::uint32_t kReconnectPauseMs = 5000;
inline constexpr std::size_t kMaxTypedLine = 1000;

// The protocol side of the bot: connection, login, session loop, the
// parser's dispatch to eighteen event slots, and the output operations.
class ChatClient {
  public:
    explicit ChatClient(Services services);
    virtual ~ChatClient() = default;
    ChatClient(const ChatClient&) = delete;
    ChatClient& operator=(const ChatClient&) = delete;

    // Event slots in their fixed order. The base versions do nothing but
    // remember the channel (1007) and the bot's own name (2010).
    virtual void on_tick() {}
    // Called when a receive brought bytes: the server has shown that the
    // connection carried whatever was sent before it.
    virtual void on_received() {}
    // Called once a connection has been closed: whatever the server granted
    // on it (operator status) is gone with it.
    virtual void on_connection_closed() {}
    // Called once the lines of one receive and the tick after them have been
    // handled (and when a session ends midway): the latest moment to make
    // lasting what they changed.
    virtual void on_pass_end() {}
    // Where the loop is between two things, with no line half handled:
    // after each pass of a session, and before each connection attempt.
    enum class SafePoint { between_passes, before_connecting };
    virtual void at_safe_point(SafePoint) {}
    virtual bool on_user(const std::string& name, std::uint32_t flags, const std::string& text);
    virtual bool on_join(const std::string& name, std::uint32_t flags, const std::string& text);
    virtual bool on_user_flags(const std::string& name, std::uint32_t flags,
                               const std::string& text);
    virtual bool on_leave(const std::string& name, std::uint32_t flags, const std::string& text);
    virtual bool on_talk(const std::string& name, std::uint32_t flags, const std::string& text);
    virtual bool on_event_1006(const std::string& name, std::uint32_t flags,
                               const std::string& text);
    virtual bool on_channel(const std::string& name, std::uint32_t flags, const std::string& text);
    virtual bool on_whisper(const std::string& name, std::uint32_t flags, const std::string& text);
    virtual bool on_event_1010(const std::string& name, std::uint32_t flags,
                               const std::string& text);
    virtual bool on_event_1023(const std::string& name, std::uint32_t flags,
                               const std::string& text);
    virtual bool on_event_1013(const std::string& name, std::uint32_t flags,
                               const std::string& text);
    virtual bool on_event_1014(const std::string& name, std::uint32_t flags,
                               const std::string& text);
    virtual bool on_event_1015(const std::string& name, std::uint32_t flags,
                               const std::string& text);
    virtual bool on_info(const std::string& name, std::uint32_t flags, const std::string& text);
    virtual bool on_error(const std::string& name, std::uint32_t flags, const std::string& text);
    virtual bool on_event_2000(const std::string& name, std::uint32_t flags,
                               const std::string& text);
    virtual bool on_name(const std::string& name, std::uint32_t flags, const std::string& text);

    // Parses one line (without its LF) and calls its slot; false for an id
    // without a slot.
    bool handle_server_line(std::string_view line);

    // Output operations (see Output).
    template <class... A>
    bool send_logged(std::string_view format, const A&... args) {
        return output_.send_logged(format, args...);
    }
    template <class... A>
    bool send_quiet(std::string_view format, const A&... args) {
        return output_.send_quiet(format, args...);
    }
    template <class... A>
    bool log_line(std::string_view format, const A&... args) {
        return output_.log_line(format, args...);
    }
    Output& output() { return output_; }
    Log& log() { return log_; }

    void apply_connection_settings(const std::string& name, const std::string& pass,
                                   std::vector<std::string> server_ring, std::uint16_t port_number,
                                   std::optional<std::string> log_file);

    // One attempt at the next host of the ring.
    bool connect_next_server();
    // Tries host after host, 5 s apart, until one answers; then logs in.
    // Gives up (false) only when a stop signal arrives meanwhile.
    bool connect_and_login();
    bool login();
    void close_connection();
    std::optional<std::string> current_server_name() const;

    // Runs passes until the connection fails, the server falls silent for
    // more than 180 passes, or an exit is requested. Always returns false.
    bool run_session();

    // The driver: connect, session, close, for ever; returns only the exit
    // code of a requested exit, or 128 plus the signal once a stop signal
    // has ended the session at a safe point (after a line, between passes,
    // in a pause between connection attempts).
    int run_forever();
    // The stop signal received; 0 while none has.
    int stopping() const { return services_.stop.received(); }

    // Asks the driver to end the process with `code` once the current line
    // has been handled (the shutdown command).
    void request_exit(int code) { exit_code_ = code; }
    std::optional<int> requested_exit() const { return exit_code_; }

    // Connection state; names are capped at kMaxNameLength.
    SocketHandle socket() const { return sock_; }
    // The ring, in configuration order.
    const std::vector<std::string>& servers() const { return servers_; }
    std::uint16_t port() const { return port_; }
    const std::string& login_name() const { return login_name_; }
    // The name the server calls the bot by (2010), at first the login name.
    const std::string& own_name() const { return own_name_; }
    // The channel the server last put the bot in (1007).
    const std::string& current_channel() const { return current_channel_; }

  protected:
    Services services_;

  private:
    void poll_console();
    void send_typed_line();

    Log log_;
    Output output_;
    SocketHandle sock_ = kNoSocket;
    std::vector<std::string> servers_;
    std::string login_name_;
    std::string own_name_;
    std::string password_;
    std::string current_channel_;
    std::uint16_t port_ = kDefaultPort;
    // Index into `servers` of the latest attempt; none before the first.
    std::optional<std::size_t> current_server_;
    // A line typed at the console survives a reconnection.
    std::string typed_line_;
    std::optional<int> exit_code_;
};

}  // namespace channelbot
