#include "config/channel_bot.h"

namespace channelbot {

DatabaseLoad ChannelBot::load_database() { return DatabaseLoad::missing; }
bool ChannelBot::save_database() { return true; }
void ChannelBot::load_mail() {}
bool ChannelBot::save_mail() { return true; }
void ChannelBot::queue_mail(std::string_view, std::string_view, std::string_view) {}
void ChannelBot::deliver_mail(UserRecord&, std::string_view) {}

}  // namespace channelbot
