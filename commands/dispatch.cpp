#include "config/channel_bot.h"

namespace channelbot {

bool ChannelBot::on_talk(const std::string& name, std::uint32_t flags, const std::string& text) { return ChatClient::on_talk(name, flags, text); }
bool ChannelBot::on_whisper(const std::string& name, std::uint32_t flags, const std::string& text) { return ChatClient::on_whisper(name, flags, text); }
void ChannelBot::run_custom_command(const CustomCommand&, bool, std::string_view, Tokenizer&) {}
bool ChannelBot::run_builtin_command(std::string_view, bool, std::string_view, Tokenizer&) { return false; }
const CustomCommand* ChannelBot::find_custom_command(std::string_view) const { return nullptr; }
std::string ChannelBot::banner_name(std::string_view caller) { return std::string(caller); }

}  // namespace channelbot
