/*
 * Every case counts toward the total and the ban times. Only cases at or after recent_from_ go
 * into recent_, and latest_ keeps the last kLatestKept cases, dropping the oldest first, so memory
 * stays bounded however long the journal is.
 */
#include "page/moderation_digest.h"

namespace channelbot {

void ModerationDigest::add(const ModerationCase& c) {
    ++total_;
    ban_times_.add(c);
    if (c.time >= recent_from_) recent_.push_back({c.time, c.by.bot});
    // Drops the oldest before appending, so the size never exceeds kLatestKept.
    if (latest_.size() == kLatestKept) latest_.pop_front();
    latest_.push_back(c);
}

}  // namespace channelbot
