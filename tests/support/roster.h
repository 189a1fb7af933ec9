#pragma once

// A bot in its home channel with a roster of users, for tests that drive
// commands and handlers: who is present, who is only known from the
// database, and with what status.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/bot_harness.h"

namespace channelbot::testing {

// One user of a roster: listed in the channel or not, with a record or
// without one.
struct RosterEntry {
    std::string name;
    std::optional<int> status;  // none: no record
    std::vector<std::string> other_nicks;
    bool listed = true;
};

// In the channel, with a record of `status`.
inline RosterEntry present(std::string name, int status,
                           std::vector<std::string> other_nicks = {}) {
    return {std::move(name), status, std::move(other_nicks), true};
}

// Known from the database only: a record, not in the channel.
inline RosterEntry known(std::string name, int status, std::vector<std::string> other_nicks = {}) {
    return {std::move(name), status, std::move(other_nicks), false};
}

// In the channel without a record.
inline RosterEntry stranger(std::string name) { return {std::move(name), std::nullopt, {}, true}; }

// The bot in its home channel without operator status. The records are
// added in roster order (each in front of the ones before, as the store
// adds them) and count as stored; then the members are listed in roster
// order. What that sent, showed and paused is cleared.
class Roster {
  public:
    explicit Roster(const std::vector<RosterEntry>& people,
                    std::string_view config = BotHarness::kDefaultConfig)
        : h(config) {
        h.enter_home_channel();
        for (const RosterEntry& p : people) {
            if (!p.status) continue;
            UserRecord r = h.record_named(p.name, *p.status);
            for (const std::string& nick : p.other_nicks) r.add_nick(nick);
            h.add_record(std::move(r));
        }
        for (const RosterEntry& p : people) {
            if (p.listed) h.list_user(p.name);
        }
        clear();
    }

    BotHarness h;

    // The record holding `name`; the roster's people all have one.
    const UserRecord& record(std::string_view name) const {
        return *h.parts->users().find_user(name);
    }

    // Gives the bot operator status, then clears what that sent and showed.
    void ops() {
        h.give_bot_ops();
        clear();
    }

  private:
    void clear() {
        h.take_sent();
        h.take_console();
        h.fakes.sleeper.pauses.clear();
    }
};

}  // namespace channelbot::testing
