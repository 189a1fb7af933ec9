#include "bot/channel_bot.h"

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

void timekick(ChannelBot& bot) {
    if (bot.timekick_limit == 0 || !bot.in_home_channel) return;
    if (bot.bot_has_ops && bot.timekick_counter % kTimekickCheckEvery == 0) {
        const std::int64_t limit = static_cast<std::int64_t>(bot.timekick_limit) * 60;
        const std::int64_t warn_after = limit - kTimekickWarningMinutes * 60;
        for (ChannelMember& m : bot.inchan_users) {
            if (m.has_ops || names_equal(m.name, bot.own_name)) continue;
            const std::int64_t stayed = bot.steady_seconds_since(m.listed_at);
            if (stayed > limit) {
                // Sent again at every check until the server reports the leave.
                bot.send_logged("/kick %s In channel %d minutes\r\n", m.name, bot.timekick_limit);
            } else if (stayed > warn_after && !m.warned) {
                bot.send_logged("/m %s Timekick warning -- rejoin or get kicked in 5 minutes\r\n",
                                m.name);
                m.warned = true;
            }
        }
    }
    ++bot.timekick_counter;
}

// Alone and without rights: rejoining makes the server hand the rights of an
// empty channel to the bot.
void rejoin(ChannelBot& bot) {
    if (!bot.in_home_channel || bot.bot_has_ops || bot.inchan_users.size() != 1) return;
    if (bot.rejoin_counter >= 1) {
        bot.send_logged("/rejoin\r\n");
        bot.rejoin_counter = 0;
    } else {
        ++bot.rejoin_counter;
    }
}

void end_meeting(ChannelBot& bot) {
    if (!bot.meeting_active ||
        bot.steady_seconds_since(bot.meeting_started) <= kMeetingLimitSeconds)
        return;
    bot.meeting_active = false;
    bot.send_logged("Meeting auto-concluded after 5 minutes\r\n");
}

// From a secondary channel the bot works its way back one configured channel
// at a time, towards the primary one (the last of home_channels).
void walk_back(ChannelBot& bot) {
    if (!bot.home_channel || *bot.home_channel >= bot.home_channels.size()) return;
    const std::size_t primary = *bot.home_channel;
    if (!bot.last_tried_channel) bot.last_tried_channel = primary;

    if (names_equal(bot.current_channel, bot.home_channel_name())) {
        bot.last_tried_channel = primary;
        bot.return_counter = 0;
        return;
    }
    if (bot.return_counter < kReturnAttemptTicks) {
        ++bot.return_counter;
        return;
    }

    std::size_t next = 0;
    if (*bot.last_tried_channel != primary) {
        next = *bot.last_tried_channel + 1;
    } else {
        for (std::size_t i = 0; i < bot.home_channels.size(); ++i) {
            if (names_equal(bot.home_channels[i], bot.current_channel)) {
                next = i + 1;
                break;
            }
        }
    }
    if (next > primary) next = primary;
    bot.last_tried_channel = next;
    bot.send_logged("/join %s\r\n", bot.home_channels[next]);
    bot.return_counter = 0;
}

void autopurge(ChannelBot& bot) {
    if (bot.autopurge_limit == 0) return;
    const std::int64_t limit = static_cast<std::int64_t>(bot.autopurge_limit) * kSecondsPerDay;
    const Ticks now = bot.now();
    if (bot.users.remove_guests_unseen_for(limit, now) > 0) bot.save_database();
}

}  // namespace

void ChannelBot::on_tick() {
    timekick(*this);
    rejoin(*this);
    end_meeting(*this);
    walk_back(*this);
    autopurge(*this);
}

}  // namespace channelbot
