/*
 * Keeps, for each folded name, the latest time of a case that can make a record Banned. For a
 * record, it answers with the latest such time over all of the record's nicks.
 */
#include "db/ban_times.h"

#include <algorithm>

namespace channelbot {

namespace {

// Lowercases ASCII letters only, so names that differ only in A to Z case share one key.
std::string folded(std::string_view name) {
    std::string out(name);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace

void BanTimes::add(const ModerationCase& c) {
    if (!makes_record_banned(c.action) || c.target.empty()) return;
    // operator[] starts a new name at zero, so the first case's time wins the max. A later case
    // with an earlier time leaves the key unchanged.
    Ticks& t = latest_[folded(c.target)];
    t = std::max(t, c.time);
}

std::optional<Ticks> BanTimes::since(const UserRecord& record) const {
    std::optional<Ticks> best;
    for (std::string_view nick : record.nicks()) {
        auto it = latest_.find(folded(nick));
        if (it != latest_.end() && (!best || it->second > *best)) best = it->second;
    }
    return best;
}

}  // namespace channelbot
