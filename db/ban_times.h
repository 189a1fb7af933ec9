#pragma once

#include <optional>
#include <string>
#include <unordered_map>

#include "db/moderation_case.h"
#include "db/user_record.h"

namespace channelbot {

// When each ban that stands was made, as the moderation journal tells it:
// the latest case that can make a record Banned (a ban, a demote) whose
// target is one of the record's names. Fed the journal's cases in file
// order; holds one time per name such a case named.
class BanTimes {
  public:
    void add(const ModerationCase& c);
    // None when no case names any of the record's nicks.
    [[nodiscard]] std::optional<Ticks> since(const UserRecord& record) const;

  private:
    std::unordered_map<std::string, Ticks> latest_;  // by folded name
};

}  // namespace channelbot
