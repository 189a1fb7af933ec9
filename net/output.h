#pragma once

#include <cstdint>

#include "base/log.h"
#include "net/out_line.h"
#include "platform/clock.h"
#include "platform/network.h"
#include "platform/stop_signal.h"

namespace channelbot {

// The one way out to the server: whole lines, each shown on the console
// and in the log as it goes (the password's excepted), each followed by the
// pacing pause (net/pacing.h). It knows nothing of what the lines tell:
// whatever must be lasting before a line goes out was made so before the
// line reached it.
class Output {
  public:
    Output(Log& log, Sleeper& sleeper, Network& network, const StopSignal& stop);

    // The socket written to; kNoSocket when there is no connection.
    void set_socket(SocketHandle sock) { sock_ = sock; }

    // A whole line: the console and the log, then the server and the pause
    // (the console and the log alone for a line without server bytes). A
    // line longer than the server takes is cut before its line end; a line
    // given without one gets CR LF. False only when the send failed (no
    // connection, a stop asked for, the socket refused it).
    bool send_line(const OutLine& line);

    // Lines the server took since the start (the login's included).
    [[nodiscard]] std::uint64_t lines_sent() const { return lines_sent_; }

  private:
    Log& log_;
    Sleeper& sleeper_;
    Network& network_;
    // Once a stop is asked for, nothing more goes to the server.
    const StopSignal& stop_;
    SocketHandle sock_ = kNoSocket;
    std::uint64_t lines_sent_ = 0;
};

}  // namespace channelbot
