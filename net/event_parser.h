#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace channelbot {

// Caps of the parsed values: names (and channel names) hold 127
// characters, texts 255.
inline constexpr std::size_t kMaxNameLength = 127;
inline constexpr std::size_t kMaxTextLength = 255;

struct ParsedEvent {
    int id = 0;
    std::string name;
    std::uint32_t flags = 0;
    std::string text;
};

// Never fails: missing parts stay empty or 0. `line` is one server line
// without its line feed (a trailing CR may remain).
[[nodiscard]] ParsedEvent parse_event_line(std::string_view line);

}  // namespace channelbot
