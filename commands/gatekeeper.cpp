#include "commands/gatekeeper.h"

namespace channelbot {

Gatekeeper::Gatekeeper(const UserStore& store, const Channel& channel, const BanRules& bans,
                       const Config& config, const Session& session, OutputBudget& budget,
                       Clock& clock)
    : store_(store),
      channel_(channel),
      bans_(bans),
      config_(config),
      session_(session),
      budget_(budget),
      clock_(clock) {}

Caller Gatekeeper::listened(Caller caller) const {
    caller.hearing = Hearing::listened;
    // Steady time: a step of the wall clock must neither free nor hold a
    // caller.
    caller.heard_at = clock_.steady_ticks();
    if (caller.budgeted())
        caller.budget_left_ms = budget_.remaining_ms(caller.budget, caller.heard_at);
    return caller;
}

Caller Gatekeeper::look_up(std::string_view name) const {
    Caller caller;
    caller.name = name;
    caller.record = store_.users().find_user(name);
    caller.member = channel_.find_member(name);
    caller.is_bot = names_equal(name, session_.own_name);
    caller.budget = caller.record ? BudgetHolder(caller.record) : BudgetHolder(name);
    return caller;
}

bool Gatekeeper::barred(const Caller& caller) const {
    if (caller.record && caller.record->status == Banned) return true;
    if (bans_.match_tagban_for(caller.record, caller.name)) return true;
    // A barred product is let in from Regular up (by the record: the bot's
    // own name is no user of a product).
    return caller.member && bans_.product_barred(caller.member->product) &&
           !(caller.record && caller.record->status >= Regular);
}

Caller Gatekeeper::talker(std::string_view name) const {
    Caller caller = look_up(name);
    // The demo client cannot be answered, and its talk is not a sighting.
    if (caller.member && caller.member->product == kProductDiabloDemo) {
        caller.hearing = Hearing::ignored;
        return caller;
    }
    caller.sighted = caller.record != nullptr;
    if (barred(caller)) {
        caller.hearing = Hearing::ignored;
    } else if (config_.ignore_guests && !(caller.record && caller.record->status >= Regular)) {
        caller.hearing = Hearing::ignored_silently;
    } else if (caller.is_bot) {
        // The server relays some lines as talk of the bot itself, and the
        // bot says users' words (say, custom commands): obeyed, such a line
        // would run with the bot's own rights.
        caller.hearing = Hearing::ignored_silently;
    } else {
        return listened(caller);
    }
    return caller;
}

Caller Gatekeeper::whisperer(std::string_view name, bool asks_unban) const {
    Caller caller = look_up(name);
    if (caller.is_bot) {
        caller.hearing = Hearing::ignored_silently;
        return caller;
    }
    // Only a user who is present may command the bot by whisper; the bare
    // word "unban" is the exception, so that a banned-out regular can get
    // back in.
    const bool present = caller.member && caller.member->product != kProductDiabloDemo;
    if (!present && !asks_unban) {
        caller.hearing = Hearing::ignored;
        return caller;
    }
    if (!caller.at_least(Regular) &&
        (!caller.record || !caller.member || barred(caller) || config_.ignore_guests)) {
        caller.hearing = Hearing::ignored;
        return caller;
    }
    return listened(caller);
}

}  // namespace channelbot
