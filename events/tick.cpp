#include "events/tick.h"

#include <algorithm>

namespace channelbot {

namespace {

// The timekick check runs on one tick in this many.
constexpr std::uint32_t kTimekickCheckEvery = 60;
// A member is warned this many minutes before the kick.
constexpr std::int64_t kTimekickWarningMinutes = 5;
constexpr std::int64_t kMeetingLimitSeconds = 300;
// Ticks spent outside the primary channel before the next join attempt.
constexpr std::int32_t kReturnAttemptTicks = 10;
constexpr std::int64_t kSecondsPerDay = 86400;
// Alone and without rights, the bot rejoins every second tick this many
// times; after that the wait doubles each time (from 4 seconds), up to 5
// minutes: a server takes a "/rejoin" every two seconds for ever as a
// flood, and may mute the account.
constexpr int kRejoinsAtFullPace = 10;
constexpr std::int64_t kFirstRejoinWaitSeconds = 4;
constexpr std::int64_t kLongestRejoinWaitSeconds = 300;

}  // namespace

Ticker::Ticker(Parts parts) : parts_(parts) {}

void Ticker::on_tick() {
    timekick();
    rejoin();
    end_meeting();
    walk_back();
    autopurge();
    parts_.ignored.summarise(parts_.out, parts_.clock.steady_ticks());
}

void Ticker::timekick() {
    const std::int32_t limit_minutes = parts_.config.timekick_limit;
    if (limit_minutes == 0 || !parts_.channel.in_home_channel()) return;
    if (parts_.channel.bot_has_ops() && timekick_counter_ % kTimekickCheckEvery == 0) {
        const std::int64_t limit = static_cast<std::int64_t>(limit_minutes) * 60;
        const std::int64_t warn_after = limit - kTimekickWarningMinutes * 60;
        for (ChannelMember& m : parts_.channel.member_entries()) {
            if (m.has_ops || names_equal(m.name, parts_.session.own_name)) continue;
            const std::int64_t stayed = seconds_between(m.listed_at, parts_.clock.steady_ticks());
            if (stayed > limit) {
                // Sent again at every check until the server reports the leave.
                parts_.out.enforce("/kick %s In channel %d minutes\r\n", m.name, limit_minutes);
            } else if (stayed > warn_after && !m.warned) {
                // Five minutes before the kick; a shorter limit warns at once,
                // with what is really left of it.
                const std::int64_t left =
                    limit_minutes >= kTimekickWarningMinutes
                        ? kTimekickWarningMinutes
                        : std::max<std::int64_t>(1, (limit - stayed + 59) / 60);
                parts_.out.send("/m %s Timekick warning -- rejoin or get kicked in %d minute%s\r\n",
                                m.name, left, left == 1 ? "" : "s");
                m.warned = true;
            }
        }
    }
    ++timekick_counter_;
}

bool Ticker::rejoin_streak_broken() {
    const Channel& channel = parts_.channel;
    const std::string& current = parts_.channel.current_name();
    // A "/rejoin" brings the bot back into the same channel; only another
    // one counts as entering a channel.
    const bool moved = !names_equal(current, rejoin_channel_);
    rejoin_channel_ = current;
    return moved || channel.bot_has_ops() || channel.members().size() > 1;
}

// Alone and without rights: rejoining makes the server hand the rights of an
// empty channel to the bot.
void Ticker::rejoin() {
    const Channel& channel = parts_.channel;
    if (rejoin_streak_broken()) rejoins_in_streak_ = 0;
    if (!channel.in_home_channel() || channel.bot_has_ops() || channel.members().size() != 1)
        return;
    if (rejoins_in_streak_ >= kRejoinsAtFullPace) {
        const int doublings = std::min(rejoins_in_streak_ - kRejoinsAtFullPace, 16);
        const std::int64_t wait =
            std::min(kFirstRejoinWaitSeconds << doublings, kLongestRejoinWaitSeconds);
        if (seconds_between(last_rejoin_at_, parts_.clock.steady_ticks()) < wait) return;
    } else if (rejoin_counter_ < 1) {
        ++rejoin_counter_;
        return;
    }
    parts_.out.send("/rejoin\r\n");
    rejoin_counter_ = 0;
    last_rejoin_at_ = parts_.clock.steady_ticks();
    if (++rejoins_in_streak_ == kRejoinsAtFullPace) {
        parts_.out.note(
            "Still alone without operator status after %d rejoins; rejoining less often, at "
            "most every 5 minutes\n",
            kRejoinsAtFullPace);
    }
}

void Ticker::end_meeting() {
    if (!parts_.meeting.active() ||
        seconds_between(parts_.meeting.started(), parts_.clock.steady_ticks()) <=
            kMeetingLimitSeconds)
        return;
    parts_.meeting.end();
    parts_.out.send("Meeting auto-concluded after 5 minutes\r\n");
}

// From a secondary channel the bot works its way back one configured channel
// at a time, towards the primary one (the last of the home channels).
void Ticker::walk_back() {
    const std::optional<std::size_t> home = parts_.channel.primary_index();
    if (!home) return;
    const std::size_t primary = *home;
    const std::vector<std::string>& channels = parts_.channel.home_channels();
    const std::string& current = parts_.channel.current_name();
    if (!last_tried_channel_) last_tried_channel_ = primary;

    if (names_equal(current, parts_.channel.home_channel_name())) {
        last_tried_channel_ = primary;
        return_counter_ = 0;
        return;
    }
    if (return_counter_ < kReturnAttemptTicks) {
        ++return_counter_;
        return;
    }

    std::size_t next = 0;
    if (*last_tried_channel_ != primary) {
        next = *last_tried_channel_ + 1;
    } else {
        for (std::size_t i = 0; i < channels.size(); ++i) {
            if (names_equal(channels[i], current)) {
                next = i + 1;
                break;
            }
        }
    }
    if (next > primary) next = primary;
    last_tried_channel_ = next;
    parts_.out.send(kJoinCommand, channels[next]);
    return_counter_ = 0;
}

void Ticker::autopurge() {
    if (parts_.config.autopurge_limit == 0) return;
    const std::int64_t limit =
        static_cast<std::int64_t>(parts_.config.autopurge_limit) * kSecondsPerDay;
    parts_.store.users().remove_guests_unseen_for(limit, parts_.clock.now_ticks());
}

}  // namespace channelbot
