#pragma once

#include <string_view>

#include "commands/caller.h"
#include "config/config.h"
#include "db/ban_rules.h"
#include "db/user_store.h"
#include "events/channel.h"
#include "net/session.h"

namespace channelbot {

// Who the bot listens to: the one place that looks a speaker or a whisperer
// up and applies the ban, product and Guest policy before any command runs.
class Gatekeeper {
  public:
    // `budget` says what a caller below Regular may still cost; `clock`
    // when they were heard.
    Gatekeeper(const UserStore& store, const Channel& channel, const BanRules& bans,
               const Config& config, const Session& session, OutputBudget& budget, Clock& clock);

    // A line said in the channel by `name`.
    [[nodiscard]] Caller talker(std::string_view name) const;
    // A whisper from `name`; `asks_unban` when it is the bare word "unban",
    // which a banned-out regular may whisper from outside the channel.
    [[nodiscard]] Caller whisperer(std::string_view name, bool asks_unban) const;

  private:
    Caller look_up(std::string_view name) const;
    // Banned by record, tag or product: nothing they say is obeyed.
    bool barred(const Caller& caller) const;
    // A caller the bot listens to: their budget, if their answers are paid.
    Caller listened(Caller caller) const;

    const UserStore& store_;
    const Channel& channel_;
    const BanRules& bans_;
    const Config& config_;
    const Session& session_;  // the bot's own name
    OutputBudget& budget_;
    Clock& clock_;
};

}  // namespace channelbot
