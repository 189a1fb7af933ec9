/*
 * Merges activity hours into a map keyed by their start, so that two lines for the same hour
 * become one entry.
 */
#include "page/activity_digest.h"

#include <algorithm>

namespace channelbot {

void ActivityDigest::add(const ActivityHour& h) {
    // Hours before the recent window are never kept.
    if (h.start < recent_from_) return;
    auto [it, fresh] = hours_.try_emplace(h.start, h);
    if (fresh) return;
    ActivityHour& sum = it->second;
    // Sums stop at 0xFFFFFFFF instead of wrapping: 4294967290 plus 10 stays 4294967295.
    auto add_to = [](std::uint32_t& a, std::uint32_t b) {
        a = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{a} + b, 0xFFFFFFFFu));
    };
    add_to(sum.joins, h.joins);
    add_to(sum.talk_lines, h.talk_lines);
    add_to(sum.commands, h.commands);
    add_to(sum.kicks, h.kicks);
    add_to(sum.bans, h.bans);
    add_to(sum.mail_queued, h.mail_queued);
    add_to(sum.mail_delivered, h.mail_delivered);
    add_to(sum.minutes_connected, h.minutes_connected);
    add_to(sum.minutes_with_ops, h.minutes_with_ops);
    sum.peak_members = std::max(sum.peak_members, h.peak_members);
    if (h.users > sum.users) sum.users = h.users;
    sum.users_at_least = true;  // the two parts may hold different users
}

}  // namespace channelbot
