#include "net/output.h"

#include <string>

#include "net/pacing.h"

namespace channelbot {

Output::Output(Log& log, Sleeper& sleeper, Network& network, const StopSignal& stop)
    : log_(log), sleeper_(sleeper), network_(network), stop_(stop) {}

bool Output::send_line(const OutLine& line) {
    if (line.wire.empty()) {
        log_.show(line.shown);
        return true;
    }
    if (stop_.received() != 0) return false;
    if (line.echo == Echo::shown) log_.show(line.shown);
    if (sock_ == kNoSocket) return false;
    const std::string wire = on_the_wire(line.wire);
    if (network_.send(sock_, wire.data(), wire.size()) < 0) return false;
    ++lines_sent_;
    sleeper_.sleep_ms(pause_for_bytes(wire.size()));
    return true;
}

}  // namespace channelbot
