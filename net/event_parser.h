#pragma once

#include <string_view>

#include "net/server_event.h"

namespace channelbot {

// Never fails: missing parts stay empty or 0, and an event that should name
// a user but does not is `nameless`. `line` is one server line without its
// line feed (a trailing CR may remain).
[[nodiscard]] ServerEvent parse_event_line(std::string_view line);

}  // namespace channelbot
