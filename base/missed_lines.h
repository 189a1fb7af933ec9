#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace channelbot {

// The line that tells, once output works again, how many lines a place
// the bot writes to did not get: "The log missed 2,600 lines while the
// disk was full", "The console missed 1 line". `where` names the place
// ("log", "console"); `why`, when not empty, follows after "while".
[[nodiscard]] std::string missed_lines_notice(std::string_view where, std::uint64_t lines,
                                              std::string_view why = {});

}  // namespace channelbot
