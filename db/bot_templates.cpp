#include "config/channel_bot.h"

namespace channelbot {

bool ChannelBot::expand_template(const std::optional<std::string>&, std::string_view, LineStart,
                                 std::string_view) { return false; }
void ChannelBot::send_format_span(Ticks) {}

}  // namespace channelbot
