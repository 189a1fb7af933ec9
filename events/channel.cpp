#include "events/channel.h"

#include <utility>

#include "db/user_record.h"

namespace channelbot {

namespace {

const std::string kNoChannel;

}  // namespace

void Channel::set_home_channels(std::vector<std::string> channels) {
    home_channels_ = std::move(channels);
}

std::optional<std::size_t> Channel::primary_index() const {
    if (home_channels_.empty()) return std::nullopt;
    return home_channels_.size() - 1;
}

const std::string& Channel::home_channel_name() const {
    return home_channels_.empty() ? kNoChannel : home_channels_.back();
}

bool Channel::entered(std::string_view channel) {
    // The server lists everyone afresh after every entry; the rights and the
    // heir belong to the channel left behind.
    designated_ = nullptr;
    members_.clear();
    bot_has_ops_ = false;
    in_home_channel_ = false;
    for (const std::string& home : home_channels_) {
        if (names_equal(home, channel)) {
            in_home_channel_ = true;
            break;
        }
    }
    return in_home_channel_;
}

ChannelMember* Channel::find_member(std::string_view name) {
    for (ChannelMember& m : members_) {
        if (names_equal(m.name, name)) return &m;
    }
    return nullptr;
}

ChannelMember& Channel::add_member(std::string_view name, std::uint32_t flags, int product,
                                   Ticks listed_at) {
    auto it = members_.begin();
    while (it != members_.end() && !names_equal(it->name, name)) ++it;
    if (it == members_.end()) {
        members_.emplace_front();
    } else {
        members_.splice(members_.begin(), members_, it);  // pointers stay valid
    }
    ChannelMember& m = members_.front();
    m.name = std::string(name);
    m.has_ops = flags_mark_operator(flags);
    m.warned = false;
    m.product = product;
    m.listed_at = listed_at;
    return m;
}

void Channel::remove_member(ChannelMember& member) {
    if (designated_ == &member) designated_ = nullptr;
    for (auto it = members_.begin(); it != members_.end(); ++it) {
        if (&*it == &member) {
            members_.erase(it);
            return;
        }
    }
}

void Channel::set_designated(ChannelMember* member) {
    if (designated_) designated_->designated = false;
    designated_ = member;
    if (member) member->designated = true;
}

void Channel::bot_lost_ops() {
    bot_has_ops_ = false;
    set_designated(nullptr);
}

}  // namespace channelbot
