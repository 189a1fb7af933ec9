#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/line_sink.h"
#include "net/log.h"
#include "net/report_barrier.h"
#include "net/text_format.h"
#include "platform/services.h"

namespace channelbot {

// A server line is at most this many bytes, its CR LF included.
inline constexpr std::size_t kMaxServerLineBytes = 256;

// The three output operations and the pacing that keeps the bot from
// flooding the server: after every completed line the program pauses
// 1500 ms plus 25 ms for each byte sent since the previous pause.
class Output : public LineSink {
  public:
    // Every line sent is echoed to `log` (the password excepted).
    Output(Log& log, Sleeper& sleeper, Network& network, const StopSignal& stop);

    // The socket written to; kNoSocket when there is no connection.
    void set_socket(SocketHandle sock);

    // Console, log file, server, pacing. False only when the send failed.
    // The console and the log show control bytes of the arguments escaped;
    // the server gets them as they are.
    template <class... A>
    bool send_logged(std::string_view format, const A&... args) {
        return send_piece(logged_piece(format, args...));
    }
    // Server and pacing only (the password).
    template <class... A>
    bool send_quiet(std::string_view format, const A&... args) {
        return send_text(format_text(format, {FormatArg(args)...}, TextArgs::without_line_breaks),
                         Echo::none);
    }
    // Console and log file only.
    template <class... A>
    bool log_line(std::string_view format, const A&... args) {
        log_.log_line(format, args...);
        return true;
    }

    // Sends like send_logged a question to the server (whois) that tells
    // nothing of what the bot stores: it does not wait for the before-report
    // hook.
    template <class... A>
    bool send_query(std::string_view format, const A&... args) {
        Piece piece = logged_piece(format, args...);
        piece.reports = false;
        return send_piece(std::move(piece));
    }

    // A whole line: console and log, server and pacing (or the console and
    // log alone for a line without server bytes).
    bool send_line(OutLine line) override;
    // The pause that sending `line` now would end with. Nothing is sent.
    [[nodiscard]] std::uint32_t pause_after(const OutLine& line) const;

    // `barrier` runs before every piece but a query goes to the server:
    // whatever is sent may report a change, which must be lasting before
    // anyone hears of it. It must outlive this output.
    void add_before_report(ReportBarrier& barrier) { barriers_.push_back(&barrier); }

    int pending_output_bytes() const { return pending_output_bytes_; }
    // The pause after the longest line a server takes: what the first line
    // of any answer may cost.
    static std::uint32_t longest_line_pause_ms() { return pause_ms(kMaxServerLineBytes); }

    // Pieces of an unfinished line are forgotten when a connection ends, so
    // the first line of the next one is measured from its start.
    void reset_line();

    enum class Echo { none, console_and_log };
    bool send_text(const std::string& text, Echo echo);

    // One held-back send.
    struct Piece {
        std::string text;
        Echo echo = Echo::console_and_log;
        // What the console and the log show of `text`; none: `text` with
        // every control byte but the line ends escaped.
        std::optional<std::string> shown;
        // False for a query, which reports nothing (send_query).
        bool reports = true;
    };
    bool send_piece(Piece piece);

  private:
    // What send_logged sends: shown with the arguments' control bytes
    // escaped; the program's own bytes (the login's 0x03 0x04) are shown as
    // they are sent.
    template <class... A>
    static Piece logged_piece(std::string_view format, const A&... args) {
        OutLine line = logged_line(format, args...);
        return {std::move(line.wire), Echo::console_and_log, std::move(line.shown)};
    }
    // The bytes of `text` that go to the server when `line_bytes_sent` bytes
    // of its line are already out; `completes_line` tells whether it ends it.
    static std::string wire_piece(std::string_view text, std::size_t line_bytes_sent,
                                  bool& completes_line);
    static std::uint32_t pause_ms(int pending_bytes);

    Log& log_;
    Sleeper& sleeper_;
    Network& network_;
    // Once a stop is asked for, nothing more goes to the server.
    const StopSignal& stop_;
    SocketHandle sock_ = kNoSocket;
    int pending_output_bytes_ = 0;
    // Bytes of the current, unfinished server line already sent.
    std::size_t line_bytes_sent_ = 0;
    std::vector<ReportBarrier*> barriers_;
    bool in_before_report_ = false;
};

}  // namespace channelbot
