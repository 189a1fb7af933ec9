#include "config/channel_bot.h"

namespace channelbot {

void ChannelBot::cmd_kick(bool, std::string_view, Tokenizer&) {}
void ChannelBot::cmd_ban(bool, std::string_view, Tokenizer&) {}
void ChannelBot::cmd_unban(bool, std::string_view, Tokenizer&) {}
void ChannelBot::cmd_killuser(bool, std::string_view, Tokenizer&) {}
void ChannelBot::cmd_designate(bool, std::string_view, Tokenizer&) {}
void ChannelBot::cmd_promote(bool, std::string_view, Tokenizer&) {}
void ChannelBot::cmd_demote(bool, std::string_view, Tokenizer&) {}
void ChannelBot::cmd_meeting(bool, std::string_view, Tokenizer&) {}

}  // namespace channelbot
