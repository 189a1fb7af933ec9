#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "net/out_line.h"

namespace channelbot {

// A server line is at most this many bytes, its CR LF included.
inline constexpr std::size_t kMaxServerLineBytes = 256;

// The pacing that keeps the bot from flooding the server: after every line
// it sends, the program pauses 1500 ms plus 25 ms for each byte of it.
[[nodiscard]] std::uint32_t pause_for_bytes(std::size_t bytes);

// The bytes of `wire` that reach the server: at most kMaxServerLineBytes, its
// line end included. A line is cut before its line end, never the line end
// itself, so that the next line is not glued onto it; a line without a line
// end is given CR LF.
[[nodiscard]] std::string on_the_wire(std::string_view wire);

// The pause that sending `line` ends with; none for a line the server does
// not get.
[[nodiscard]] std::uint32_t pause_after(const OutLine& line);

// The pause after the longest line a server takes: what the first line of
// any answer may cost.
[[nodiscard]] inline std::uint32_t longest_line_pause_ms() {
    return pause_for_bytes(kMaxServerLineBytes);
}

}  // namespace channelbot
