/*
 * Channel keeps the members in a list, newest first, with a map from each folded name to its list
 * entry for lookup. add_member reuses an existing entry by moving it to the front, so one name
 * never has two entries. remove_member and bot_lost_ops clear the designation, so it never points
 * at a removed member. entered forgets everything tied to the previous channel.
 */
#include "events/channel.h"

#include <utility>

#include "db/user_record.h"

namespace channelbot {

namespace {

const std::string kNoChannel;

// The key under which names_equal finds a name equal: ASCII capitals
// folded, every other byte kept.
std::string folded(std::string_view name) {
    // Example: "Bob_AFK" becomes "bob_afk"; non-ASCII bytes are left unchanged.
    std::string key(name);
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
}

}  // namespace

void Channel::set_home_channels(std::vector<std::string> channels) {
    home_channels_ = std::move(channels);
}

std::optional<std::size_t> Channel::primary_index() const {
    if (home_channels_.empty()) return std::nullopt;
    // The primary channel is the last configured one, so its index is size minus one.
    return home_channels_.size() - 1;
}

const std::string& Channel::home_channel_name() const {
    return home_channels_.empty() ? kNoChannel : home_channels_.back();
}

bool Channel::entered(std::string_view channel) {
    // The server lists everyone afresh after every entry; the rights and the
    // heir belong to the channel left behind.
    designated_ = nullptr;
    // The map is cleared along with the list, because its iterators point into that list.
    by_name_.clear();
    members_.clear();
    refused_in_a_row_ = 0;
    bot_has_ops_ = false;
    in_home_channel_ = false;
    entered_since_connecting_ = true;
    // Only the first kMaxNameLength characters are kept, so home channels are matched against the
    // truncated name.
    current_name_.assign(channel.substr(0, kMaxNameLength));
    for (const std::string& home : home_channels_) {
        if (names_equal(home, current_name_)) {
            in_home_channel_ = true;
            break;
        }
    }
    return in_home_channel_;
}

ChannelMember* Channel::find_member(std::string_view name) {
    auto found = by_name_.find(folded(name));
    return found == by_name_.end() ? nullptr : &*found->second;
}

const ChannelMember* Channel::find_member(std::string_view name) const {
    auto found = by_name_.find(folded(name));
    return found == by_name_.end() ? nullptr : &*found->second;
}

ChannelMember* Channel::add_member(std::string_view name, std::uint32_t flags, int product,
                                   Ticks listed_at) {
    std::string key = folded(name);
    auto found = by_name_.find(key);
    if (found != by_name_.end()) {
        // A relisted name reaches this branch even when the list is full, because only new names
        // count against kMaxMembers.
        members_.splice(members_.begin(), members_, found->second);  // pointers stay valid
    } else if (members_.size() >= kMaxMembers) {
        // Counts consecutive refusals; refusal_is_first is true only at 1, so a run of refused
        // joins is reported once.
        ++refused_in_a_row_;
        return nullptr;
    } else {
        members_.emplace_front();
        by_name_.emplace(std::move(key), members_.begin());
        // Taking a new name ends any run of refusals.
        refused_in_a_row_ = 0;
    }
    ChannelMember& m = members_.front();
    // The latest spelling is stored; the map key is unchanged because both spellings fold alike.
    m.name = std::string(name);
    m.has_ops = flags_mark_operator(flags);
    // The designated flag is not reset, so a relisted heir stays designated.
    m.warned = false;
    m.product = product;
    m.listed_at = listed_at;
    return &m;
}

void Channel::remove_member(ChannelMember& member) {
    auto found = by_name_.find(folded(member.name));
    // Removes nothing unless the map entry is this very member, so the list and the map never
    // disagree.
    if (found == by_name_.end() || &*found->second != &member) return;
    if (designated_ == &member) designated_ = nullptr;
    members_.erase(found->second);
    by_name_.erase(found);
}

void Channel::set_designated(ChannelMember* member) {
    // The old holder's flag is cleared first, so at most one member has designated set.
    if (designated_) designated_->designated = false;
    designated_ = member;
    if (member) member->designated = true;
}

void Channel::bot_lost_ops() {
    bot_has_ops_ = false;
    set_designated(nullptr);
}

}  // namespace channelbot
