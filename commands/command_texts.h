#pragma once

#include <string_view>

namespace channelbot {

// Answers that more than one command gives.
inline constexpr std::string_view kNotMaster = "You are not bot master\r\n";
inline constexpr std::string_view kNotOperator = "You are not an operator\r\n";
// The ban and killuser refusals end in LF alone, as users have always seen them.
inline constexpr std::string_view kNotOperatorLf = "You are not an operator\n";
// Follows the answer of a command whose change the disk refused to store.
inline constexpr std::string_view kNotSavedYet =
    "Not saved yet: the disk refused it; the bot keeps trying\r\n";

}  // namespace channelbot
