#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "events/channel_member.h"
#include "net/server_event.h"
#include "platform/clock.h"

namespace channelbot {

// The server commands that change where the bot is and who inherits the
// channel's operator status.
inline constexpr std::string_view kJoinCommand = "/join %s\r\n";
inline constexpr std::string_view kDesignateCommand = "/designate %s\r\n";

// The most members listed at once. A real channel stays far below it; a
// server that reports joins without leaves cannot make the bot's memory or
// its work per event grow beyond it.
inline constexpr std::size_t kMaxMembers = 10000;
inline constexpr std::string_view kMemberListFull =
    "The channel list is full (%u members); further joins are not listed\n";

// The channel as the bot sees it: who is present (newest first), who is
// designated to inherit the operator status, whether the bot holds that
// status, and where the bot belongs. The designation always points at a
// present member or at nobody: removing a member or losing the rights
// takes it away here, not at every caller.
class Channel {
  public:
    // The configured channels, last CHAN line first; the primary channel is
    // the last of them.
    void set_home_channels(std::vector<std::string> channels);
    const std::vector<std::string>& home_channels() const { return home_channels_; }
    // Index of the primary channel in home_channels; none until configured.
    std::optional<std::size_t> primary_index() const;
    // The primary channel's name; empty until configured.
    const std::string& home_channel_name() const;

    // The server put the bot into `channel`: whatever was known of the one
    // left behind (members, rights, the heir) is forgotten. True when it is
    // one of the home channels.
    bool entered(std::string_view channel);
    // The channel the server last put the bot in (its first kMaxNameLength
    // characters); empty before the first. A new connection keeps it until
    // the server names another.
    const std::string& current_name() const { return current_name_; }
    bool in_home_channel() const { return in_home_channel_; }
    // Whether the server has put the bot into a channel since the last
    // connection closed: until then the bot is in no channel, whatever
    // current_name() still says.
    bool entered_since_connecting() const { return entered_since_connecting_; }
    void connection_closed() { entered_since_connecting_ = false; }

    const MemberList& members() const { return members_; }
    // The members to change in place; the list itself changes only here.
    struct Entries {
        MemberList::iterator first, last;
        MemberList::iterator begin() const { return first; }
        MemberList::iterator end() const { return last; }
    };
    Entries member_entries() { return {members_.begin(), members_.end()}; }
    // Names compare as names_equal compares them (ASCII letters in either
    // case); found through an index, whatever the list's length.
    [[nodiscard]] ChannelMember* find_member(std::string_view name);
    [[nodiscard]] const ChannelMember* find_member(std::string_view name) const;
    // A server may list a present user a second time without a leave in
    // between. One entry per name: a second entry would outlive the user's
    // leave (a ghost that keeps the designation and a present user's
    // rights). The listing counts as a rejoin: it moves to the front with a
    // fresh time (`listed_at`, steady clock) and no warning. The designation
    // stays with the user.
    // Null when kMaxMembers are listed and `name` is not among them: the
    // user is not listed (the caller still judges and greets them).
    ChannelMember* add_member(std::string_view name, std::uint32_t flags, int product,
                              Ticks listed_at);
    // The last add_member was the first refused since the list last took a
    // new name or was emptied: one report per run of refusals.
    bool refusal_is_first() const { return refused_in_a_row_ == 1; }
    // `member` is gone (with the designation, if it held it).
    void remove_member(ChannelMember& member);

    ChannelMember* designated() const { return designated_; }
    void set_designated(ChannelMember* member);

    bool bot_has_ops() const { return bot_has_ops_; }
    void bot_gained_ops() { bot_has_ops_ = true; }
    // The rights are gone (a flag change, a new connection): the heir the bot
    // named is not binding any more.
    void bot_lost_ops();

  private:
    std::vector<std::string> home_channels_;
    std::string current_name_;
    MemberList members_;
    // Every entry of members_ under its name folded as names_equal folds
    // it. Ordered, so that no choice of names makes a lookup slow.
    std::map<std::string, MemberList::iterator, std::less<>> by_name_;
    std::size_t refused_in_a_row_ = 0;
    ChannelMember* designated_ = nullptr;  // into members_
    bool bot_has_ops_ = false;
    bool in_home_channel_ = false;
    bool entered_since_connecting_ = false;
};

}  // namespace channelbot
