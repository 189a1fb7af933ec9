#include "events/whois_memory.h"

#include "base/names.h"

namespace channelbot {

namespace {

// "A few minutes": a rejoin later than this asks again, as the account may
// have changed hands.
constexpr Ticks kMemoryTicks = 300 * kTicksPerSecond;
// However many names a server makes up, the memory stays small: past this,
// the replies that are no longer recent go, and then the oldest.
constexpr std::size_t kMostReplies = 4096;

std::string folded(std::string_view name) {
    std::string key(name);
    upcase_in_place(key);
    return key;
}

}  // namespace

bool WhoisMemory::recent(const Reply& reply, Ticks now) {
    return reply.at <= now && now - reply.at < kMemoryTicks;
}

void WhoisMemory::remember(std::string_view name, std::int32_t account, Ticks now) {
    if (account == 0) return;
    if (replies_.size() >= kMostReplies) {
        std::erase_if(replies_, [now](const auto& entry) { return !recent(entry.second, now); });
    }
    if (replies_.size() >= kMostReplies) {
        auto oldest = replies_.begin();
        for (auto it = replies_.begin(); it != replies_.end(); ++it) {
            if (it->second.at < oldest->second.at) oldest = it;
        }
        replies_.erase(oldest);
    }
    replies_[folded(name)] = Reply{account, now};
}

bool WhoisMemory::answered_recently(std::string_view name, std::int32_t account, Ticks now) const {
    if (account == 0) return false;
    const auto found = replies_.find(folded(name));
    return found != replies_.end() && found->second.account == account &&
           recent(found->second, now);
}

}  // namespace channelbot
