#pragma once

#include <string_view>

namespace channelbot {

// Answers that more than one command gives.
inline constexpr std::string_view kNotMaster = "You are not bot master\r\n";
// Follows the answer of a command whose change the disk refused to store.
inline constexpr std::string_view kNotSavedYet =
    "Not saved yet: the disk refused it; the bot keeps trying\r\n";

}  // namespace channelbot
