/*
 * Turns a line meant for the server into the exact bytes sent and derives the pacing pause from
 * their count, so pause_after charges just what on_the_wire would put out.
 */
#include "net/pacing.h"

namespace channelbot {

namespace {

constexpr std::uint32_t kPauseBaseMs = 1500;
constexpr std::uint32_t kPausePerByteMs = 25;

}  // namespace

std::uint32_t pause_for_bytes(std::size_t bytes) {
    return static_cast<std::uint32_t>(bytes) * kPausePerByteMs + kPauseBaseMs;
}

std::string on_the_wire(std::string_view wire) {
    const std::size_t lf = wire.find('\n');
    const bool crlf = lf != std::string_view::npos && lf > 0 && wire[lf - 1] == '\r';
    const std::string_view line_end = lf == std::string_view::npos || crlf ? "\r\n" : "\n";
    const std::string_view body = wire.substr(0, lf == std::string_view::npos ? wire.size()
                                                 : crlf                       ? lf - 1
                                                                              : lf);
    // The body is cut so the line end still fits: at most 254 bytes before CR LF, 255 before a
    // lone LF. For example "abc" becomes "abc\r\n", 5 bytes, so a 1625 ms pause.
    std::string piece(body.substr(0, kMaxServerLineBytes - line_end.size()));
    piece.append(line_end);
    return piece;
}

std::uint32_t pause_after(const OutLine& line) {
    return line.wire.empty() ? 0 : pause_for_bytes(on_the_wire(line.wire).size());
}

}  // namespace channelbot
