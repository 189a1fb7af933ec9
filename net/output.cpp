#include "net/output.h"

#include <string_view>

namespace channelbot {

namespace {

constexpr std::uint32_t kPauseBaseMs = 1500;
constexpr std::uint32_t kPausePerByteMs = 25;

// The bytes of `wire` that reach the server: at most kMaxServerLineBytes,
// its line end included. A line is cut before its line end, never the line
// end itself, so that the next line is not glued onto it; a line without a
// line end is given one.
std::string on_the_wire(std::string_view wire) {
    const std::size_t lf = wire.find('\n');
    const bool crlf = lf != std::string_view::npos && lf > 0 && wire[lf - 1] == '\r';
    const std::string_view line_end = lf == std::string_view::npos || crlf ? "\r\n" : "\n";
    const std::string_view body = wire.substr(0, lf == std::string_view::npos ? wire.size()
                                                 : crlf                       ? lf - 1
                                                                              : lf);
    std::string piece(body.substr(0, kMaxServerLineBytes - line_end.size()));
    piece.append(line_end);
    return piece;
}

}  // namespace

Output::Output(Log& log, Sleeper& sleeper, Network& network, const StopSignal& stop)
    : log_(log), sleeper_(sleeper), network_(network), stop_(stop) {}

std::uint32_t Output::pause_ms(std::size_t bytes) {
    return static_cast<std::uint32_t>(bytes) * kPausePerByteMs + kPauseBaseMs;
}

bool Output::send_line(OutLine line) {
    if (line.wire.empty()) {
        log_.show(line.shown);
        return true;
    }
    if (stop_.received() != 0) return false;
    if (line.reports != Reports::nothing && !in_before_report_) {
        in_before_report_ = true;
        for (ReportBarrier* barrier : barriers_) barrier->save_before_report(line.reports);
        in_before_report_ = false;
    }
    if (line.echo == Echo::shown) log_.show(line.shown);
    if (sock_ == kNoSocket) return false;
    const std::string wire = on_the_wire(line.wire);
    if (network_.send(sock_, wire.data(), wire.size()) < 0) return false;
    ++lines_sent_;
    sleeper_.sleep_ms(pause_ms(wire.size()));
    return true;
}

std::uint32_t Output::pause_after(const OutLine& line) {
    return line.wire.empty() ? 0 : pause_ms(on_the_wire(line.wire).size());
}

}  // namespace channelbot
