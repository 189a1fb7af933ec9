#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/log.h"
#include "net/line_sink.h"
#include "net/report_barrier.h"
#include "platform/clock.h"
#include "platform/network.h"
#include "platform/stop_signal.h"

namespace channelbot {

// A server line is at most this many bytes, its CR LF included.
inline constexpr std::size_t kMaxServerLineBytes = 256;

// The one way out to the server: whole lines, each shown on the console
// and in the log as it goes (the password's excepted), and the pacing that
// keeps the bot from flooding the server: after every line the program
// pauses 1500 ms plus 25 ms for each byte of it.
class Output : public LineSink {
  public:
    Output(Log& log, Sleeper& sleeper, Network& network, const StopSignal& stop);

    // The socket written to; kNoSocket when there is no connection.
    void set_socket(SocketHandle sock) { sock_ = sock; }

    // A whole line: the console and the log, then the server and the pause
    // (the console and the log alone for a line without server bytes). A
    // line longer than the server takes is cut before its line end; a line
    // given without one gets CR LF. False only when the send failed (no
    // connection, a stop asked for, the socket refused it).
    bool send_line(OutLine line) override;
    // The pause that sending `line` would end with. Nothing is sent.
    [[nodiscard]] static std::uint32_t pause_after(const OutLine& line);
    // The pause after the longest line a server takes: what the first line
    // of any answer may cost.
    static std::uint32_t longest_line_pause_ms() { return pause_ms(kMaxServerLineBytes); }

    // `barrier` runs before every line but a question goes to the server:
    // whatever is sent may report a change, which must be lasting before
    // anyone hears of it. It must outlive this output.
    void add_before_report(ReportBarrier& barrier) { barriers_.push_back(&barrier); }

    // Lines the server took since the start (the login's included).
    [[nodiscard]] std::uint64_t lines_sent() const { return lines_sent_; }

  private:
    static std::uint32_t pause_ms(std::size_t bytes);

    Log& log_;
    Sleeper& sleeper_;
    Network& network_;
    // Once a stop is asked for, nothing more goes to the server.
    const StopSignal& stop_;
    SocketHandle sock_ = kNoSocket;
    std::vector<ReportBarrier*> barriers_;
    bool in_before_report_ = false;
    std::uint64_t lines_sent_ = 0;
};

}  // namespace channelbot
