#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "net/out_line.h"

namespace channelbot {

// The two whispers that deliver one botmail to `present`: who sent it
// (`sender`, the name to show) with its text, then how long ago (`age`, a
// span of time as format_span writes it).
[[nodiscard]] std::array<OutLine, 2> botmail_lines(std::string_view present,
                                                   std::string_view sender, std::string_view text,
                                                   std::string_view age);

// The pacing that delivering a botmail will cost, as far as it is known
// when it is queued: the recipient as addressed, the longest age there is.
// A Guest pays it from their own budget when queuing, so that mail cannot
// make the bot send more than its sender could have made it say.
[[nodiscard]] std::uint64_t botmail_delivery_pause_ms(std::string_view recipient,
                                                      std::string_view sender,
                                                      std::string_view text);

}  // namespace channelbot
