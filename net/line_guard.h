#pragma once

#include <string_view>

namespace channelbot {

// The server takes a line said in the channel as a command when it begins
// with "/", and other bots take one as a command to them when it begins with
// "!". Only the program's own text or the operator's template may choose to
// begin so, never a user's name or words that happen to come first.

// The first character that is neither a blank nor a control character; '\0'
// if there is none.
char leading_character(std::string_view text);

// The command character (`/` or `!`) that `line`, exactly as it goes out,
// would begin with although its format, which begins with `format_lead`,
// does not; '\0' when the line may be said.
char unbidden_command_start(char format_lead, std::string_view line);

// The log line for a refused line: the caller, then the character.
inline constexpr std::string_view kRefusedLine =
    "Refused to say a line for %s: it would begin with \"%c\"\n";

}  // namespace channelbot
