#include "config/channel_bot.h"

namespace channelbot {

void ChannelBot::cmd_iam(bool, std::string_view, Tokenizer&) {}
void ChannelBot::cmd_notmynick(bool, std::string_view, Tokenizer&) {}
void ChannelBot::cmd_seen(bool, std::string_view, Tokenizer&) {}
void ChannelBot::cmd_allseen(bool, std::string_view, Tokenizer&) {}
void ChannelBot::cmd_whois(bool, std::string_view, Tokenizer&) {}
void ChannelBot::cmd_who(bool, std::string_view, Tokenizer&) {}
void ChannelBot::cmd_operators(bool, std::string_view, Tokenizer&) {}
void ChannelBot::cmd_regulars(bool, std::string_view, Tokenizer&) {}
void ChannelBot::cmd_tagban(bool, std::string_view, Tokenizer&) {}
void ChannelBot::cmd_server(bool, std::string_view, Tokenizer&) {}
void ChannelBot::cmd_say(bool, std::string_view, Tokenizer&) {}
void ChannelBot::cmd_about(bool, std::string_view, Tokenizer&) {}

}  // namespace channelbot
