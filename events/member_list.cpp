#include "config/channel_bot.h"

namespace channelbot {

ChannelMember* ChannelBot::find_member(std::string_view) { return nullptr; }
ChannelMember& ChannelBot::add_member(std::string_view name, std::uint32_t, int) {
    inchan_users.push_front(ChannelMember{std::string(name)});
    return inchan_users.front();
}
void ChannelBot::remove_member(ChannelMember&) {}
void ChannelBot::clear_members() {}
bool ChannelBot::product_barred(std::string_view) { return false; }
void ChannelBot::sweep_members() {}
void ChannelBot::designate_best(bool) {}
void ChannelBot::set_designated(ChannelMember*) {}
bool ChannelBot::judge_member(const ChannelMember&) { return false; }
bool ChannelBot::on_user(const std::string& name, std::uint32_t flags, const std::string& text) { return ChatClient::on_user(name, flags, text); }
bool ChannelBot::on_user_flags(const std::string& name, std::uint32_t flags, const std::string& text) { return ChatClient::on_user_flags(name, flags, text); }
bool ChannelBot::on_leave(const std::string& name, std::uint32_t flags, const std::string& text) { return ChatClient::on_leave(name, flags, text); }

}  // namespace channelbot
