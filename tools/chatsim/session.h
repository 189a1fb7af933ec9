#pragma once

// The server side of the simulator: listening sockets on loopback, the one
// connection of the bot, what the bot sent cut into lines, the echo of both
// directions and the recording of the bot's bytes. Knows nothing of scripts,
// so a script runner and an interactive front end can both drive it.

#include <chrono>
#include <cstdint>
#include <deque>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace channelbot::chatsim {

using SteadyClock = std::chrono::steady_clock;
using Deadline = SteadyClock::time_point;

Deadline deadline_after(double seconds);

// One line the bot sent, cut at its line feed.
struct BotLine {
    std::string text;  // without the line end
    // "\r\n", "\n", or "" when the connection ended mid-line: always one of
    // these literals.
    std::string_view line_end;
    int connection = 0;  // 1 for the first connection of the run
    int index = 0;       // 1 for the first line of its connection
};

struct SessionOptions {
    std::vector<std::string> bind_addresses;  // dotted 127.x.x.x; empty means 127.0.0.1
    std::uint16_t port = 0;                   // 0: any free port
    bool echo = false;
    bool timestamps = false;
    std::optional<std::string> record_path;
};

// What one wait of an interactive front end ended with.
enum class ServeEvent {
    input,        // the front end's own descriptor is readable
    activity,     // a connection was taken, or the bot sent or hung up
    timed_out,    // the deadline passed
    expired,      // the run's hard deadline passed
    interrupted,  // a stop signal arrived
};

struct AcceptedConnection {
    std::string local_address;  // the address the bot connected to
    std::string peer;           // address:port of the bot
};

enum class WaitOutcome {
    line,         // a new line is waiting in the queue
    closed,       // the bot hung up (or there is no connection)
    timed_out,    // the deadline passed
    expired,      // the run's hard deadline passed
    interrupted,  // a stop signal arrived
};

class Session {
  public:
    Session(SessionOptions options, std::ostream& out);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Binds and listens on every address, all on one port.
    bool listen(std::string& error);
    std::uint16_t port() const { return port_; }

    // No wait goes beyond this point; waits then report `expired`.
    void set_hard_deadline(Deadline deadline) { hard_deadline_ = deadline; }
    bool expired() const;
    // Set from a signal handler: every wait then returns `interrupted`.
    static void request_stop();
    static bool stop_requested();

    // Waits for the bot's next connection while still serving the current
    // one; a connection still open when the new one arrives is closed.
    // Lines not yet taken from an earlier connection are dropped (they were
    // echoed and recorded when they arrived).
    std::optional<AcceptedConnection> accept_connection(Deadline deadline, WaitOutcome& outcome);
    bool connected() const { return conn_fd_ >= 0; }
    int connection_count() const { return connection_count_; }

    // Sends the bytes as they are; false when there is no connection or the
    // send fails.
    bool send_bytes(std::string_view bytes);
    void close_connection();

    // Serves the connection until a line is waiting (returns at once if one
    // already is), the bot hangs up, or the deadline passes.
    WaitOutcome wait_for_line(Deadline deadline);
    // Serves the connection until the deadline; when `stop_when_closed`,
    // also until the bot hangs up (silence), otherwise never early (pause).
    WaitOutcome serve_until(Deadline deadline, bool stop_when_closed);
    std::optional<BotLine> take_line();
    // Lines received and not yet taken, oldest first.
    const std::deque<BotLine>& queued_lines() const { return lines_; }

    // For a front end that also reads a descriptor of its own (a person's
    // keyboard): one wait on the listeners, the connection and `input_fd`.
    // A new connection is taken at once (an open one is closed first, as in
    // accept_connection); what the bot sent is read and queued.
    ServeEvent serve_once(int input_fd, Deadline deadline);

    // Called for every line the bot sends, as it arrives.
    void set_line_observer(std::function<void(const BotLine&)> observer) {
        observer_ = std::move(observer);
    }

    // A remark of the simulator's own on the output ("-- text").
    void note(std::string_view text);
    std::ostream& out() { return out_; }

  private:
    enum class PollResult { activity, timed_out, expired, interrupted };
    // One poll on the listening sockets (when `want_accept`) and the
    // connection; reads whatever the connection has.
    // With `input_fd` >= 0 that descriptor is watched too, and
    // `input_ready` says whether it became readable.
    PollResult poll_once(Deadline deadline, bool want_accept, int& ready_listener,
                         int input_fd = -1, bool* input_ready = nullptr);
    // How a wait ends after a poll; nothing while there was activity.
    static std::optional<WaitOutcome> wait_ended(PollResult result);
    // Accepts on listener `index`; nullopt when the connection went away
    // before it could be taken.
    std::optional<AcceptedConnection> take_connection(std::size_t index);
    void read_connection();
    void cut_lines(bool connection_ended);
    void connection_ended();
    void emit_line(BotLine line);
    void echo_sent(std::string_view bytes);
    void print(std::string_view prefix, std::string_view body);

    SessionOptions options_;
    std::ostream& out_;
    std::vector<int> listen_fds_;
    std::vector<std::string> listen_addresses_;
    std::uint16_t port_ = 0;
    int conn_fd_ = -1;
    int connection_count_ = 0;
    int line_count_ = 0;            // lines of the current connection
    bool login_line_seen_ = false;  // the connection's first line was a login name line
    std::string pending_;           // bytes of the current connection not yet cut into lines
    std::deque<BotLine> lines_;
    std::ofstream record_;
    std::function<void(const BotLine&)> observer_;
    Deadline start_ = SteadyClock::now();
    std::optional<Deadline> hard_deadline_;
};

}  // namespace channelbot::chatsim
