#include "config/channel_bot.h"

namespace channelbot {

bool ChannelBot::match_tagban(std::string_view, std::string*, std::string*) { return false; }
void ChannelBot::greet_or_ban(UserRecord*, std::string_view) {}
bool ChannelBot::records_kept_apart(const UserRecord&, const UserRecord&) const { return true; }
void ChannelBot::merge_users(UserRecord&, UserRecord&, std::string_view) {}
void ChannelBot::send_status_ban(std::string_view, const UserRecord&) {}

}  // namespace channelbot
