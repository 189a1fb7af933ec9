/*
 * Serves one bot at a time over loopback TCP. listen binds every configured address on one shared
 * port. Each public wait funnels through poll_once, which watches the listeners, the connection
 * and an optional front-end descriptor, bounded by both the call's deadline and the hard deadline.
 * Bytes read are recorded raw and kept in pending_ until a line feed. emit_line then turns them
 * into per-connection numbered BotLines that are echoed, handed to the observer and queued for
 * take_line. A new connection replaces the old one: the old one is drained first, then numbering
 * and the queue are reset.
 */
#include "tools/chatsim/session.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "tools/chatsim/text_escape.h"

namespace channelbot::chatsim {

namespace {

// A sig_atomic_t so request_stop may set it from a signal handler. Nothing in this file clears it,
// so every later wait also reports interrupted.
volatile std::sig_atomic_t stop_flag = 0;

// A login is 0x03 0x04 and the name on the first line of a connection, then
// the password on the second; the echo never shows that second line.
constexpr std::string_view kLoginMarker = "\x03\x04";
// Bytes taken per recv; a longer burst is read over several polls or drain passes.
constexpr std::size_t kReadChunk = 4096;

// Gives the dotted IPv4 address only, without the port; the zeroed buffer leaves an empty string
// if inet_ntop fails.
std::string address_text(const sockaddr_in& address) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return text;
}

// Rounds up, so a deadline 0.2 ms away gives a 1 ms poll rather than a 0 ms busy loop. Past
// deadlines give 0. The cap of 60 000 ms is harmless because poll_once rechecks its deadlines
// after every poll.
int millis_until(Deadline deadline) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
    if (left.count() <= 0) return 0;
    return static_cast<int>(std::min<long long>(left.count(), 60'000));
}

}  // namespace

// Converts fractional seconds to the clock's own tick, e.g. 1.5 gives now plus 1500 ms.
Deadline deadline_after(double seconds) {
    return SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                    std::chrono::duration<double>(seconds));
}

Session::Session(SessionOptions options, std::ostream& out)
    : options_(std::move(options)), out_(out) {
    // Guarantees listen binds at least one address.
    if (options_.bind_addresses.empty()) options_.bind_addresses.push_back("127.0.0.1");
}

// listen_fds_ also holds sockets pushed before a failed bind, so a half-finished listen is still
// released here.
Session::~Session() {
    if (conn_fd_ >= 0) ::close(conn_fd_);
    for (int fd : listen_fds_) ::close(fd);
}

void Session::request_stop() { stop_flag = 1; }
bool Session::stop_requested() { return stop_flag != 0; }

// Without a hard deadline this is always false.
bool Session::expired() const { return hard_deadline_ && SteadyClock::now() >= *hard_deadline_; }

bool Session::listen(std::string& error) {
    // Opened before any socket, truncating any earlier recording; if it cannot be opened, listen
    // fails without binding anything.
    if (options_.record_path) {
        record_.open(*options_.record_path, std::ios::binary | std::ios::trunc);
        if (!record_) {
            error = "cannot write " + *options_.record_path;
            return false;
        }
    }
    std::uint16_t port = options_.port;
    for (const std::string& text : options_.bind_addresses) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        if (inet_pton(AF_INET, text.c_str(), &address.sin_addr) != 1 ||
            (ntohl(address.sin_addr.s_addr) >> 24) != 127) {
            error = "not a loopback address: " + text;
            return false;
        }
        address.sin_port = htons(port);
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
        if (fd < 0) {
            error = std::string("socket: ") + std::strerror(errno);
            return false;
        }
        // Stored before bind, so the destructor closes it even when bind or listen below fails.
        listen_fds_.push_back(fd);
        int one = 1;
        // Lets the port be bound again while connections from an earlier run linger in TIME_WAIT.
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd, 4) != 0) {
            error = "cannot listen on " + text + ":" + std::to_string(port) + ": " +
                    std::strerror(errno);
            return false;
        }
        if (port == 0) {
            // The first address picks a free port; the others share it, so
            // one ring entry per address can point at the same simulator.
            sockaddr_in bound{};
            socklen_t size = sizeof bound;
            getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size);
            port = ntohs(bound.sin_port);
        }
        listen_addresses_.push_back(text);
    }
    // port() then reports the requested port, or the one the kernel chose when 0 was asked for.
    port_ = port;
    return true;
}

Session::PollResult Session::poll_once(Deadline deadline, bool want_accept, int& ready_listener,
                                       int input_fd, bool* input_ready) {
    ready_listener = -1;
    if (input_ready) *input_ready = false;
    for (;;) {
        if (stop_requested()) return PollResult::interrupted;
        if (expired()) return PollResult::expired;
        Deadline until = deadline;
        // The earlier of the call's deadline and the hard deadline bounds the poll.
        if (hard_deadline_ && *hard_deadline_ < until) until = *hard_deadline_;
        if (SteadyClock::now() >= until) return PollResult::timed_out;

        // Layout: listeners first (listener i is fds[i]), then the front end's input, then the
        // connection last; the index checks below depend on this order.
        std::vector<pollfd> fds;
        if (want_accept) {
            for (int fd : listen_fds_) fds.push_back({fd, POLLIN, 0});
        }
        std::size_t input_index = fds.size();
        if (input_fd >= 0) fds.push_back({input_fd, POLLIN, 0});
        if (conn_fd_ >= 0) fds.push_back({conn_fd_, POLLIN, 0});
        int n = ::poll(fds.data(), fds.size(), millis_until(until));
        if (n < 0) {
            // A signal breaking the poll restarts the loop, whose head then sees any stop request
            // the handler set.
            if (errno == EINTR) continue;
            note(std::string("poll failed: ") + std::strerror(errno));
            // Any other poll error ends the wait as interrupted, after a note.
            return PollResult::interrupted;
        }
        if (n == 0) continue;  // the loop head decides between timed out and expired
        // The connection first: its bytes come before a reconnection.
        if (conn_fd_ >= 0 && fds.back().fd == conn_fd_ && fds.back().revents != 0) {
            // May close the connection and set conn_fd_ to -1 when the bot hung up; the checks
            // below still read the fds snapshot.
            read_connection();
        }
        if (want_accept) {
            for (std::size_t i = 0; i < listen_fds_.size(); ++i) {
                if (fds[i].revents & POLLIN) {
                    ready_listener = static_cast<int>(i);
                    break;
                }
            }
        }
        // A closed keyboard (POLLHUP) counts as readable: the read finds the end.
        if (input_fd >= 0 && input_ready && fds[input_index].revents != 0) *input_ready = true;
        // Activity only says something happened; callers learn what from ready_listener,
        // input_ready and the line queue.
        return PollResult::activity;
    }
}

void Session::read_connection() {
    char buffer[kReadChunk];
    ssize_t n = ::recv(conn_fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    // No data at this moment is not an end of the connection; the next poll tries again.
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return;
    // Zero bytes is an orderly hang-up, and any other error is handled the same way: the remaining
    // bytes become a final line and the descriptor is closed.
    if (n <= 0) {
        connection_ended();
        note("the bot closed connection " + std::to_string(connection_count_));
        return;
    }
    if (record_.is_open()) {
        // Recorded before line cutting, so the file keeps CRs and an incomplete last line exactly
        // as sent; the flush after each chunk keeps the file current.
        record_.write(buffer, n);
        record_.flush();
    }
    pending_.append(buffer, static_cast<std::size_t>(n));
    cut_lines(false);
}

void Session::cut_lines(bool connection_ended) {
    std::size_t start = 0;
    for (;;) {
        // With pending ab\r\ncd\nef this emits ab (line end \r\n) and cd (line end \n) and keeps
        // ef for a later read.
        std::size_t feed = pending_.find('\n', start);
        if (feed == std::string::npos) break;
        BotLine line;
        line.text = pending_.substr(start, feed - start);
        line.line_end = "\n";
        if (!line.text.empty() && line.text.back() == '\r') {
            line.text.pop_back();
            line.line_end = "\r\n";
        }
        emit_line(std::move(line));
        start = feed + 1;
    }
    // A single erase after the loop, not one per line, keeps the scan linear in the buffer size.
    pending_.erase(0, start);
    // A tail without a line feed is emitted only once the connection has ended, with line_end left
    // empty.
    if (connection_ended && !pending_.empty()) {
        BotLine line;
        line.text = std::move(pending_);
        emit_line(std::move(line));
        // A moved-from string has unspecified contents, so it is cleared explicitly.
        pending_.clear();
    }
}

void Session::emit_line(BotLine line) {
    line.connection = connection_count_;
    // Numbering is per connection because take_connection resets line_count_.
    line.index = ++line_count_;
    // Only a connection's first line decides; a later line starting with the marker never turns on
    // masking.
    if (line.index == 1) login_line_seen_ = line.text.starts_with(kLoginMarker);
    if (options_.echo) {
        // Only the echo is masked; the recording and the observer still get the real text.
        bool password = line.index == 2 && login_line_seen_;
        std::string body = password ? std::string("********") : printable(line.text);
        if (line.line_end == "\n") body += "  [no CR]";
        if (line.line_end.empty()) body += "  [no line end]";
        print(">> ", body);
    }
    // The observer sees each line as it arrives, before it is queued and whether or not anyone
    // takes it.
    if (observer_) observer_(line);
    lines_.push_back(std::move(line));
}

void Session::connection_ended() {
    // Cut with connection_ended true, so a partial last line is kept before the descriptor goes.
    cut_lines(true);
    ::close(conn_fd_);
    // conn_fd_ at -1 is how every other method learns there is no connection.
    conn_fd_ = -1;
}

std::optional<WaitOutcome> Session::wait_ended(PollResult result) {
    switch (result) {
        case PollResult::timed_out:
            return WaitOutcome::timed_out;
        case PollResult::expired:
            return WaitOutcome::expired;
        case PollResult::interrupted:
            return WaitOutcome::interrupted;
        case PollResult::activity:
            break;
    }
    return std::nullopt;
}

std::optional<AcceptedConnection> Session::accept_connection(Deadline deadline,
                                                             WaitOutcome& outcome) {
    for (;;) {
        int ready = -1;
        if (auto ended = wait_ended(poll_once(deadline, true, ready))) {
            outcome = *ended;
            return std::nullopt;
        }
        // Activity without a ready listener was the current connection being read; keep waiting.
        if (ready < 0) continue;
        auto accepted = take_connection(static_cast<std::size_t>(ready));
        if (!accepted) continue;  // the connection went away before we took it
        outcome = WaitOutcome::line;
        return accepted;
    }
}

std::optional<AcceptedConnection> Session::take_connection(std::size_t index) {
    sockaddr_in peer{};
    socklen_t peer_size = sizeof peer;
    // The accepted descriptor is left blocking; reads use MSG_DONTWAIT instead.
    int fd =
        ::accept4(listen_fds_[index], reinterpret_cast<sockaddr*>(&peer), &peer_size, SOCK_CLOEXEC);
    if (fd < 0) return std::nullopt;
    // The old connection is drained and closed before the counters move, so its last lines keep
    // its own connection number. The lines_.clear() below then drops them from the queue.
    if (conn_fd_ >= 0) {
        note("a new connection arrived; closing connection " + std::to_string(connection_count_));
        close_connection();
    }
    conn_fd_ = fd;
    ++connection_count_;
    // A new connection restarts line numbering, login detection and the byte buffer.
    line_count_ = 0;
    login_line_seen_ = false;
    pending_.clear();
    lines_.clear();

    sockaddr_in local{};
    socklen_t local_size = sizeof local;
    // The local address shows which listener the bot reached; all listeners share port_, which is
    // printed instead of the socket's own port.
    getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_size);
    AcceptedConnection accepted;
    accepted.local_address = address_text(local);
    accepted.peer = address_text(peer) + ":" + std::to_string(ntohs(peer.sin_port));
    note("connection " + std::to_string(connection_count_) + " from " + accepted.peer + " to " +
         accepted.local_address + ":" + std::to_string(port_));
    return accepted;
}

ServeEvent Session::serve_once(int input_fd, Deadline deadline) {
    int ready = -1;
    bool input_ready = false;
    // Listeners are always watched here, so a bot can reconnect while the front end waits on its
    // input.
    switch (poll_once(deadline, true, ready, input_fd, &input_ready)) {
        case PollResult::timed_out:
            return ServeEvent::timed_out;
        case PollResult::expired:
            return ServeEvent::expired;
        case PollResult::interrupted:
            return ServeEvent::interrupted;
        case PollResult::activity:
            break;
    }
    // The result is not needed: take_connection notes the new connection itself, and one that
    // vanished still counts as activity.
    if (ready >= 0) take_connection(static_cast<std::size_t>(ready));
    // Input is reported even when the same poll also took a connection or queued lines.
    return input_ready ? ServeEvent::input : ServeEvent::activity;
}

bool Session::send_bytes(std::string_view bytes) {
    if (conn_fd_ < 0) return false;
    // Echoed before sending, so the echo shows what was attempted even if the send then fails.
    echo_sent(bytes);
    while (!bytes.empty()) {
        // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising SIGPIPE,
        // whose default action ends the process.
        ssize_t n = ::send(conn_fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // A full send buffer waits up to a second for room, then retries. A partial send
                // advances the view by the count sent until every byte has gone.
                pollfd p{conn_fd_, POLLOUT, 0};
                ::poll(&p, 1, 1000);
                continue;
            }
            note(std::string("send failed: ") + std::strerror(errno));
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void Session::close_connection() {
    // Returns at once when there is no connection, so calling it twice does nothing more.
    if (conn_fd_ < 0) return;
    // Take what the bot already sent, so the recording is complete and the
    // close is a plain FIN rather than a reset for unread data.
    char buffer[kReadChunk];
    for (;;) {
        ssize_t n = ::recv(conn_fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        // Stops when no data is left, on a hang-up or on an error alike; connection_ended then
        // flushes the tail and closes.
        if (n <= 0) break;
        if (record_.is_open()) {
            record_.write(buffer, n);
            record_.flush();
        }
        pending_.append(buffer, static_cast<std::size_t>(n));
        cut_lines(false);
    }
    connection_ended();
    note("closed connection " + std::to_string(connection_count_));
}

WaitOutcome Session::wait_for_line(Deadline deadline) {
    for (;;) {
        // Queued lines are checked before the connection, so lines left by a bot that has hung up
        // are still returned before closed.
        if (!lines_.empty()) return WaitOutcome::line;
        if (conn_fd_ < 0) return WaitOutcome::closed;
        int ready = -1;
        // want_accept is false, so a reconnection is not taken while waiting for a line.
        if (auto ended = wait_ended(poll_once(deadline, false, ready))) {
            // A line read by the last poll still counts.
            if (*ended == WaitOutcome::timed_out && !lines_.empty()) return WaitOutcome::line;
            return *ended;
        }
    }
}

WaitOutcome Session::serve_until(Deadline deadline, bool stop_when_closed) {
    for (;;) {
        // Rechecked on each pass, so a hang-up read by one poll ends the wait on the next pass.
        if (stop_when_closed && conn_fd_ < 0) return WaitOutcome::closed;
        int ready = -1;
        if (auto ended = wait_ended(poll_once(deadline, false, ready))) return *ended;
    }
}

std::optional<BotLine> Session::take_line() {
    if (lines_.empty()) return std::nullopt;
    // Oldest first, since emit_line appends at the back.
    BotLine line = std::move(lines_.front());
    lines_.pop_front();
    return line;
}

void Session::note(std::string_view text) { print("-- ", text); }

// Splits the bytes at each line feed for display: a\r\nb shows as a, then b  [no line end]; a line
// ending in a bare feed is flagged [no CR].
void Session::echo_sent(std::string_view bytes) {
    if (!options_.echo) return;
    while (!bytes.empty()) {
        std::size_t feed = bytes.find('\n');
        if (feed == std::string_view::npos) {
            print("<< ", printable(bytes) + "  [no line end]");
            return;
        }
        std::string_view line = bytes.substr(0, feed);
        std::string body;
        if (!line.empty() && line.back() == '\r') {
            body = printable(line.substr(0, line.size() - 1));
        } else {
            body = printable(line) + "  [no CR]";
        }
        print("<< ", body);
        bytes.remove_prefix(feed + 1);
    }
}

void Session::print(std::string_view prefix, std::string_view body) {
    if (options_.timestamps) {
        // Seconds since this Session was constructed; 1.25 s prints [   1.250] before the prefix.
        double seconds = std::chrono::duration<double>(SteadyClock::now() - start_).count();
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "[%8.3f] ", seconds);
        out_ << stamp;
    }
    out_ << prefix << body << '\n';
    // Flushed per line so the output keeps pace with the bot even when piped.
    out_.flush();
}

}  // namespace channelbot::chatsim
