#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace channelbot {

// The whois replies of the last few minutes: a user who leaves and joins
// again soon after the server told which account they use needs no new
// "/whois", so that a rejoin loop does not keep the bot asking.
class WhoisMemory {
  public:
    // The server said that `name` uses `account`, at `now` (steady clock).
    void remember(std::string_view name, std::int32_t account, Ticks now);
    // Whether a reply on `name` told of `account` (not 0) within the last
    // few minutes.
    [[nodiscard]] bool answered_recently(std::string_view name, std::int32_t account,
                                         Ticks now) const;
    std::size_t size() const { return replies_.size(); }

  private:
    struct Reply {
        std::int32_t account = 0;
        Ticks at = 0;
    };
    static bool recent(const Reply& reply, Ticks now);
    // Names folded as names_equal compares them.
    std::map<std::string, Reply, std::less<>> replies_;
};

}  // namespace channelbot
