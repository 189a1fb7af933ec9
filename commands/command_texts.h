#pragma once

#include <string_view>

namespace channelbot {

// Answers that more than one command gives.
inline constexpr std::string_view kNotMaster = "You are not bot master\r\n";

}  // namespace channelbot
