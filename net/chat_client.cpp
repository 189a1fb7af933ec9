#include "net/chat_client.h"

#include <array>
#include <cstring>

#include "net/server_address.h"

namespace channelbot {

namespace {

constexpr int kWaitTimeoutMs = 1000;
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

ChatClient::ChatClient(Services services)
    : services_(services),
      log_(services.console, services.files, services.clock),
      output_(log_, services.sleeper, services.network, services.stop) {}

// The base behaviours: nothing, except that 1007 and 2010 are remembered.
bool ChatClient::on_user(const std::string&, std::uint32_t, const std::string&) { return true; }
bool ChatClient::on_join(const std::string&, std::uint32_t, const std::string&) { return true; }
bool ChatClient::on_user_flags(const std::string&, std::uint32_t, const std::string&) {
    return true;
}
bool ChatClient::on_leave(const std::string&, std::uint32_t, const std::string&) { return true; }
bool ChatClient::on_talk(const std::string&, std::uint32_t, const std::string&) { return true; }
bool ChatClient::on_event_1006(const std::string&, std::uint32_t, const std::string&) {
    return true;
}
bool ChatClient::on_channel(const std::string&, std::uint32_t, const std::string& text) {
    current_channel_ = capped(text, kMaxNameLength);
    return true;
}
bool ChatClient::on_whisper(const std::string&, std::uint32_t, const std::string&) { return true; }
bool ChatClient::on_event_1010(const std::string&, std::uint32_t, const std::string&) {
    return true;
}
bool ChatClient::on_event_1023(const std::string&, std::uint32_t, const std::string&) {
    return true;
}
bool ChatClient::on_event_1013(const std::string&, std::uint32_t, const std::string&) {
    return true;
}
bool ChatClient::on_event_1014(const std::string&, std::uint32_t, const std::string&) {
    return true;
}
bool ChatClient::on_event_1015(const std::string&, std::uint32_t, const std::string&) {
    return true;
}
bool ChatClient::on_info(const std::string&, std::uint32_t, const std::string&) { return true; }
bool ChatClient::on_error(const std::string&, std::uint32_t, const std::string&) { return true; }
bool ChatClient::on_event_2000(const std::string&, std::uint32_t, const std::string&) {
    return true;
}
bool ChatClient::on_name(const std::string& name, std::uint32_t, const std::string&) {
    own_name_ = capped(name, kMaxNameLength);
    return true;
}

bool ChatClient::handle_server_line(std::string_view line) {
    ParsedEvent ev = parse_event_line(line);
    const std::string& n = ev.name;
    const std::string& t = ev.text;
    const std::uint32_t f = ev.flags;
    switch (ev.id) {
        case 1001:
            on_user(n, f, t);
            return true;
        case 1002:
            on_join(n, f, t);
            return true;
        case 1009:
            on_user_flags(n, f, t);
            return true;
        case 1003:
            on_leave(n, f, t);
            return true;
        case 1005:
            on_talk(n, f, t);
            return true;
        case 1006:
            on_event_1006(n, f, t);
            return true;
        case 1007:
            on_channel(n, f, t);
            return true;
        case 1004:
            on_whisper(n, f, t);
            return true;
        case 1010:
            on_event_1010(n, f, t);
            return true;
        case 1023:
            on_event_1023(n, f, t);
            return true;
        case 1013:
            on_event_1013(n, f, t);
            return true;
        case 1014:
            on_event_1014(n, f, t);
            return true;
        case 1015:
            on_event_1015(n, f, t);
            return true;
        case 1018:
            on_info(n, f, t);
            return true;
        case 1019:
            on_error(n, f, t);
            return true;
        case 2000:
            on_event_2000(n, f, t);
            return true;
        case 2010:
            on_name(n, f, t);
            return true;
        default:
            log_line("Unhandled event ID %d", ev.id);
            return false;
    }
}

void ChatClient::apply_connection_settings(const std::string& name, const std::string& pass,
                                           std::vector<std::string> server_ring,
                                           std::uint16_t port_number,
                                           std::optional<std::string> log_file) {
    login_name_ = capped(name, kMaxNameLength);
    own_name_ = login_name_;
    password_ = capped(pass, kMaxNameLength);
    // A new ring is walked from its first entry.
    if (server_ring != servers_) current_server_.reset();
    servers_ = std::move(server_ring);
    port_ = port_number;
    if (log_file) log_.set_log_file(std::move(log_file));
}

bool ChatClient::connect_next_server() {
    if (servers_.empty()) return false;
    current_server_ = current_server_ ? (*current_server_ + 1) % servers_.size() : 0;
    const std::string& entry = servers_[*current_server_];
    // The configuration refuses a malformed entry; one that reaches here
    // all the same is taken as a host name whole.
    const ServerAddress server = parse_server_entry(entry).value_or(ServerAddress{entry, {}});
    const std::string& host = server.host;
    const std::uint16_t port = server.port.value_or(port_);
    log_line("Connecting to %s...\n", host);

    Network& net = services_.network;
    std::vector<NetAddress> addresses;
    const bool named = !is_dotted_number(host);
    if (!named) {
        addresses.push_back(net.dotted_to_address(host));
    } else {
        addresses = net.resolve(host);
        if (addresses.empty()) {
            log_line("Couldn't resolve hostname for %s\n", host);
            return false;
        }
    }

    // A name may stand for several addresses (IPv6 and IPv4 both): each is
    // tried in turn, and then each line names the address it is about.
    for (const NetAddress& address : addresses) {
        const std::string shown =
            addresses.size() > 1 ? host + " (" + net.address_text(address) + ")" : host;
        sock_ = net.open_tcp(address.family);
        if (sock_ == kNoSocket) {
            log_line("Got invalid socket number trying to connect to %s\n", shown);
            continue;
        }
        if (ConnectOutcome outcome = net.connect(sock_, address, port); !outcome.connected) {
            log_line("Could not connect to %s port %u: %s\n", shown, port, outcome.reason);
            net.close(sock_);
            sock_ = kNoSocket;
            continue;
        }
        log_line("Connected to %s port %u\n", shown, port);
        output_.set_socket(sock_);
        output_.reset_line();
        return true;
    }
    return false;
}

bool ChatClient::connect_and_login() {
    for (;;) {
        if (stopping()) return false;
        at_safe_point(SafePoint::before_connecting);
        if (connect_next_server()) break;
        services_.sleeper.sleep_ms(kReconnectPauseMs);
    }
    return login();
}

bool ChatClient::login() {
    send_logged("%c%c%s\r\n", '\x03', '\x04', login_name_);
    // The password_ goes to the server alone: never to the console or log.
    send_quiet("%s\r\n", password_);
    return true;
}

void ChatClient::close_connection() {
    if (sock_ == kNoSocket) return;
    services_.network.close(sock_);
    sock_ = kNoSocket;
    output_.set_socket(kNoSocket);
    output_.reset_line();
    on_connection_closed();
}

std::optional<std::string> ChatClient::current_server_name() const {
    if (!current_server_ || *current_server_ >= servers_.size()) return std::nullopt;
    return servers_[*current_server_];
}

bool ChatClient::run_session() {
    if (sock_ == kNoSocket) return false;
    Network& net = services_.network;
    std::array<char, kReceiveBufferBytes> buffer{};
    std::size_t start = 0;
    std::size_t pending = 0;
    int idle_passes = 0;

    // Every way out of a pass, the returns included, ends it.
    struct PassEnd {
        ChatClient& client;
        ~PassEnd() { client.on_pass_end(); }
    };
    for (;;) {
        const PassEnd pass_end{*this};
        if (stopping()) return false;
        const WaitResult waited = net.wait_readable(sock_, kWaitTimeoutMs);
        if (stopping()) return false;
        if (waited != WaitResult::timed_out) {
            if (start + pending == buffer.size()) {
                std::memmove(buffer.data(), buffer.data() + start, pending);
                start = 0;
            }
            const std::size_t room = buffer.size() - start - pending;
            // A full buffer without a line feed has no room left: no line of
            // the protocol is that long, so the session ends.
            if (room == 0) {
                log_line("The server sent a line of more than %u bytes; dropping the connection\n",
                         kReceiveBufferBytes);
                return false;
            }
            const long received = net.receive(sock_, buffer.data() + start + pending, room);
            if (received == 0) {
                log_line("The server closed the connection\n");
                return false;
            }
            if (received < 0) {
                log_line("Recving from socket returned: %d\n", received);
                return false;
            }
            pending += static_cast<std::size_t>(received);
            on_received();
            while (pending > 0) {
                const char* first = buffer.data() + start;
                const void* lf = std::memchr(first, '\n', pending);
                if (!lf) break;
                const std::size_t length =
                    static_cast<std::size_t>(static_cast<const char*>(lf) - first);
                if (length > 0 && first[0] >= '0' && first[0] <= '9') {
                    handle_server_line(std::string_view(first, length));
                    idle_passes = 0;
                }
                start += length + 1;
                pending -= length + 1;
                if (exit_code_ || stopping()) return false;
            }
            if (pending == 0) start = 0;
        }

        poll_console();
        if (exit_code_ || stopping()) return false;

        if (++idle_passes > kMaxIdlePasses) {
            log_line("Server stopped responding...reconnecting...\r\n");
            return false;
        }
        on_tick();
        if (exit_code_ || stopping()) return false;
        at_safe_point(SafePoint::between_passes);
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
        send_logged("%s\r\n", typed_line_);
    } else {
        send_logged("%s\n", typed_line_);
    }
    typed_line_.clear();
}

int ChatClient::run_forever() {
    for (;;) {
        if (connect_and_login()) run_session();
        close_connection();
        if (exit_code_) return *exit_code_;
        if (stopping()) return 128 + stopping();
    }
}

}  // namespace channelbot
