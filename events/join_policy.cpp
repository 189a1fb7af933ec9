#include "config/channel_bot.h"

namespace channelbot {

bool ChannelBot::on_join(const std::string& name, std::uint32_t flags, const std::string& text) { return ChatClient::on_join(name, flags, text); }

}  // namespace channelbot
