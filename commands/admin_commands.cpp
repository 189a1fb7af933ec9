#include "config/channel_bot.h"

namespace channelbot {

void ChannelBot::cmd_mail(bool, std::string_view, Tokenizer&) {}
void ChannelBot::cmd_resign(bool, std::string_view, Tokenizer&) {}
void ChannelBot::cmd_reload(bool, std::string_view, Tokenizer&) {}
void ChannelBot::cmd_shutdown(bool, std::string_view, Tokenizer&) {}

}  // namespace channelbot
