#include "config/channel_bot.h"

namespace channelbot {

bool ChannelBot::on_channel(const std::string& name, std::uint32_t flags, const std::string& text) { return ChatClient::on_channel(name, flags, text); }
bool ChannelBot::on_event_1023(const std::string& name, std::uint32_t flags, const std::string& text) { return ChatClient::on_event_1023(name, flags, text); }
bool ChannelBot::on_info(const std::string& name, std::uint32_t flags, const std::string& text) { return ChatClient::on_info(name, flags, text); }
bool ChannelBot::on_error(const std::string& name, std::uint32_t flags, const std::string& text) { return ChatClient::on_error(name, flags, text); }
bool ChannelBot::on_name(const std::string& name, std::uint32_t flags, const std::string& text) { return ChatClient::on_name(name, flags, text); }

}  // namespace channelbot
