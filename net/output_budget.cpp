#include "net/output_budget.h"

#include <iterator>

#include "base/names.h"

namespace channelbot {

namespace {

constexpr Ticks kWindowTicks = static_cast<Ticks>(kOutputBudgetWindowSeconds) * kTicksPerSecond;

}  // namespace

// Names compare as names_equal compares them: ASCII letters in either case.
BudgetHolder::BudgetHolder(std::string_view name) : name_(name) { upcase_in_place(name_); }

BudgetHolder BudgetHolder::newcomers() {
    // An address no record has: the holder of every new name.
    static const char kNewcomers = 0;
    return BudgetHolder(static_cast<const void*>(&kNewcomers));
}

bool OutputBudget::within_window(Ticks at, Ticks now) { return at + kWindowTicks > now; }

void OutputBudget::expire(Account& account, Ticks now) {
    for (Use& use : account.uses) {
        // A clock set back must not hold a user out until it catches up.
        if (use.at > now) use.at = now;
    }
    while (!account.uses.empty() && !within_window(account.uses.front().at, now)) {
        account.uses.pop_front();
    }
    if (account.refusal_logged &&
        (*account.refusal_logged > now || !within_window(*account.refusal_logged, now))) {
        account.refusal_logged.reset();
    }
}

void OutputBudget::forget_idle_users(Ticks now) {
    // At most once a window; the map only holds users who gave commands in it.
    if (last_sweep_ <= now && within_window(last_sweep_, now)) return;
    last_sweep_ = now;
    for (auto it = accounts_.begin(); it != accounts_.end();) {
        expire(it->second, now);
        it = it->second.uses.empty() && !it->second.refusal_logged ? accounts_.erase(it)
                                                                   : std::next(it);
    }
}

std::uint64_t OutputBudget::remaining_ms(const BudgetHolder& user, Ticks now) {
    forget_idle_users(now);
    const auto found = accounts_.find(user);
    if (found == accounts_.end()) return kOutputBudgetMs;
    expire(found->second, now);
    std::uint64_t used = 0;
    for (const Use& use : found->second.uses) used += use.ms;
    return used >= kOutputBudgetMs ? 0 : kOutputBudgetMs - used;
}

bool OutputBudget::settle(const BudgetHolder& user, Ticks at, std::uint64_t spent_ms,
                          bool refused) {
    forget_idle_users(at);
    Account& account = accounts_[user];
    expire(account, at);
    if (spent_ms > 0) account.uses.push_back(Use{at, spent_ms});
    if (!refused || account.refusal_logged) return false;
    account.refusal_logged = at;
    return true;
}

}  // namespace channelbot
