#include "net/chat_client.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "net/event_parser.h"
#include "net/server_address.h"

namespace channelbot {

namespace {

constexpr Ticks kTickInterval = kTicksPerSecond;
constexpr int kLongestWaitMs = 1000;
constexpr int kEnterKey = 13;

bool is_dotted_number(const std::string& host) {
    for (char c : host) {
        if (!((c >= '0' && c <= '9') || c == '.')) return false;
    }
    return true;
}

std::string capped(std::string_view text, std::size_t cap) {
    return std::string(text.substr(0, cap));
}

}  // namespace

ChatClient::ChatClient(Services services, Log& log, Output& output, const ExitRequest& exit)
    : services_(services), log_(log), output_(output), exit_(exit), outages_(log, services.clock) {}

void ChatClient::set_login_name(std::string_view name) {
    session_.login_name = capped(name, kMaxNameLength);
    session_.own_name = session_.login_name;
}

bool ChatClient::connect_next_server(const std::vector<std::string>& ring, std::uint16_t port) {
    if (ring.empty()) return false;
    current_server_ = current_server_ ? (*current_server_ + 1) % ring.size() : 0;
    const std::string& entry = ring[*current_server_];
    session_.server = entry;
    // The configuration refuses a malformed entry; one that reaches here
    // all the same is taken as a host name whole.
    const ServerAddress server = parse_server_entry(entry).value_or(ServerAddress{entry, {}});
    const std::string& host = server.host;
    const std::uint16_t to_port = server.port.value_or(port);
    // The service manager hears of every attempt; the log, of an outage's
    // first only.
    services_.notifier.alive();
    services_.notifier.status(outages_.attempt_status(host, to_port));
    // Each line of the attempt is shown unless an outage keeps them back;
    // the last one is what a failed attempt reports.
    std::string last_line;
    auto note = [&](std::string_view format, const auto&... args) {
        last_line = format_text(format, {FormatArg(args)...});
        if (outages_.shows_attempts()) log_.log_line("%s\n", last_line);
    };
    note("Connecting to %s...", host);

    Network& net = services_.network;
    std::vector<NetAddress> addresses;
    if (is_dotted_number(host)) {
        addresses.push_back(net.dotted_to_address(host));
    } else {
        addresses = net.resolve(host);
        if (addresses.empty()) note("Couldn't resolve hostname for %s", host);
    }

    // A name may stand for several addresses (IPv6 and IPv4 both): each is
    // tried in turn, and then each line names the address it is about.
    for (const NetAddress& address : addresses) {
        const std::string shown =
            addresses.size() > 1 ? host + " (" + net.address_text(address) + ")" : host;
        // A connect may take its whole time-out at each of several addresses.
        if (&address != &addresses.front()) services_.notifier.alive();
        sock_ = net.open_tcp(address.family);
        if (sock_ == kNoSocket) {
            note("Got invalid socket number trying to connect to %s", shown);
            continue;
        }
        if (ConnectOutcome outcome = net.connect(sock_, address, to_port); !outcome.connected) {
            net.close(sock_);
            sock_ = kNoSocket;
            // A stop ended the attempt: no failure of the server's.
            if (stopping()) return false;
            note("Could not connect to %s port %u: %s", shown, to_port, outcome.reason);
            continue;
        }
        session_shown_ = outages_.connected(shown, to_port);
        session_end_.reset();
        ++connections_made_;
        output_.set_socket(sock_);
        return true;
    }
    outages_.failed(last_line);
    return false;
}

void ChatClient::login(std::string_view password) {
    // While an outage keeps a connection's lines back, the login's too: a
    // server that takes connections only to close them would log one with
    // every attempt.
    if (session_shown_) {
        output_.send_line(logged_line("%c%c%s\r\n", '\x03', '\x04', session_.login_name));
    } else {
        output_.send_line(quiet_line("%c%c%s\r\n", '\x03', '\x04', session_.login_name));
    }
    // The password goes to the server alone: never to the console or log.
    output_.send_line(quiet_line("%s\r\n", capped(password, kMaxNameLength)));
}

bool ChatClient::close_connection() {
    if (sock_ == kNoSocket) return false;
    services_.network.close(sock_);
    sock_ = kNoSocket;
    output_.set_socket(kNoSocket);
    // The attempts are counted where they are logged: a session the server
    // ended within a minute is one that failed.
    last_session_failed_ = outages_.connection_closed(
        session_end_ ? std::optional<std::string_view>(*session_end_) : std::nullopt);
    session_end_.reset();
    return true;
}

void ChatClient::session_ended(std::string line) {
    if (session_shown_) log_.log_line("%s\n", line);
    session_end_ = std::move(line);
}

ServerEvent ChatClient::read_line(std::string_view line) {
    ServerEvent event = parse_event_line(line);
    // The server names the bot: that is the session's, and the handler's to
    // act on.
    if (const auto* named = std::get_if<event::Name>(&event)) session_.own_name = named->name;
    return event;
}

void ChatClient::run_session(SessionHandler& handler) {
    if (sock_ == kNoSocket) return;
    Network& net = services_.network;
    Clock& clock = services_.clock;
    std::array<char, kReceiveBufferBytes> buffer{};
    std::size_t start = 0;
    std::size_t pending = 0;
    // Silence and the tick are measured by the monotonic clock, not by the
    // loop's wake-ups: a signal that cuts a wait short is no second of
    // silence, and a flood of lines does not run the tick early.
    const Ticks began = clock.steady_ticks();
    Ticks last_line_at = began;
    Ticks next_tick = began + kTickInterval;

    // Every way out of a pass, the returns included, ends it.
    struct PassEnd {
        SessionHandler& handler;
        ~PassEnd() { handler.on_pass_end(); }
    };
    for (;;) {
        const PassEnd pass_end{handler};
        if (ending()) return;
        const Ticks now = clock.steady_ticks();
        const int wait_ms =
            now >= next_tick ? 0
                             : static_cast<int>(std::min<Ticks>(
                                   (next_tick - now) / (kTicksPerSecond / 1000), kLongestWaitMs));
        const WaitResult waited = net.wait_readable(sock_, wait_ms);
        if (ending()) return;
        // An error of the wait itself leads to a receive, which reports it.
        if (waited == WaitResult::readable || waited == WaitResult::error) {
            if (start + pending == buffer.size()) {
                std::memmove(buffer.data(), buffer.data() + start, pending);
                start = 0;
            }
            const std::size_t room = buffer.size() - start - pending;
            // A full buffer without a line feed has no room left: no line of
            // the protocol is that long, so the session ends.
            if (room == 0) {
                session_ended(format_text(
                    "The server sent a line of more than %u bytes; dropping the connection",
                    {kReceiveBufferBytes}));
                return;
            }
            const long received = net.receive(sock_, buffer.data() + start + pending, room);
            if (received == 0) {
                session_ended("The server closed the connection");
                return;
            }
            if (received < 0) {
                session_ended(format_text("Recving from socket returned: %d", {received}));
                return;
            }
            pending += static_cast<std::size_t>(received);
            handler.on_received();
            while (pending > 0) {
                const char* first = buffer.data() + start;
                const void* lf = std::memchr(first, '\n', pending);
                if (!lf) break;
                const std::size_t length =
                    static_cast<std::size_t>(static_cast<const char*>(lf) - first);
                if (length > 0 && first[0] >= '0' && first[0] <= '9') {
                    ++events_received_;
                    handler.on_event(read_line(std::string_view(first, length)));
                    last_line_at = clock.steady_ticks();
                }
                start += length + 1;
                pending -= length + 1;
                if (ending()) return;
            }
            if (pending == 0) start = 0;
        }

        poll_console();
        if (ending()) return;

        const Ticks after = clock.steady_ticks();
        if (seconds_between(last_line_at, after) > kMaxSilenceSeconds) {
            log_.log_line("Server stopped responding...reconnecting...\r\n");
            session_end_ = "Server stopped responding";
            return;
        }
        outages_.still_connected();
        // Once it has lasted, a session an outage kept back is told of.
        if (!session_shown_ && outages_.shows_attempts()) session_shown_ = true;
        if (after >= next_tick) {
            handler.on_tick();
            next_tick = after + kTickInterval;
            if (ending()) return;
        }
        handler.between_passes();
    }
}

void ChatClient::poll_console() {
    Console& console = services_.console;
    while (console.key_waiting()) {
        const int key = console.read_key();
        typed_line_.push_back(static_cast<char>(key));
        if (key == kEnterKey || typed_line_.size() > kMaxTypedLine) send_typed_line();
    }
}

void ChatClient::send_typed_line() {
    // Enter ends the line with CR LF; a line cut at the length limit gets a
    // line feed alone.
    if (!typed_line_.empty() && typed_line_.back() == '\r') {
        typed_line_.pop_back();
        output_.send_line(logged_line("%s\r\n", typed_line_));
    } else {
        output_.send_line(logged_line("%s\n", typed_line_));
    }
    typed_line_.clear();
}

}  // namespace channelbot
