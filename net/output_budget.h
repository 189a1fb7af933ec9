#pragma once

#include <compare>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace channelbot {

// Every line the bot sends pauses the whole program (the pacing), so whoever
// gets long answers holds the bot: no join is judged meanwhile. A user below
// Regular may keep the output busy for at most kOutputBudgetMs of pacing in
// any kOutputBudgetWindowSeconds.
inline constexpr std::uint64_t kOutputBudgetMs = 30'000;
inline constexpr std::int64_t kOutputBudgetWindowSeconds = 300;

// Whose budget it is: a known user's record, which every nick of it shares
// (or each nick would bring 30 s of its own), or the name of a user who has
// no record. A record is told by where it lives; one that goes away and
// whose place is taken hands on at most a few minutes of charges.
class BudgetHolder {
  public:
    BudgetHolder(std::string_view name);
    BudgetHolder(const char* name) : BudgetHolder(std::string_view(name)) {}
    BudgetHolder(const std::string& name) : BudgetHolder(std::string_view(name)) {}
    explicit BudgetHolder(const void* record) : record_(record) {}
    // Every name the bot has no record of, together: a new name at every
    // join must not bring a budget of its own.
    static BudgetHolder newcomers();
    auto operator<=>(const BudgetHolder&) const = default;

  private:
    const void* record_ = nullptr;
    std::string name_;  // upper-cased, as names_equal compares
};

// The pacing time charged to each user, over a sliding window.
class OutputBudget {
  public:
    // What `user` may still cost within the window that ends at `now`.
    [[nodiscard]] std::uint64_t remaining_ms(const BudgetHolder& user, Ticks now);
    // What one command of `user` cost at `at`: `spent_ms` of pacing, and
    // whether its answer was refused for want of budget. True when that
    // refusal is the first of its window: the moment to log it, without
    // flooding the console with a line per ignored command.
    bool settle(const BudgetHolder& user, Ticks at, std::uint64_t spent_ms, bool refused);
    // Users with anything still on their account.
    std::size_t users_tracked() const { return accounts_.size(); }
    // Lines the budget kept from going out, since the start.
    void count_left_out(std::size_t lines) { lines_left_out_ += lines; }
    std::uint64_t lines_left_out() const { return lines_left_out_; }

  private:
    struct Use {
        Ticks at;
        std::uint64_t ms;
    };
    struct Account {
        std::deque<Use> uses;  // oldest first
        std::optional<Ticks> refusal_logged;
    };
    static bool within_window(Ticks at, Ticks now);
    // Forgets uses and refusals that have left the window.
    static void expire(Account& account, Ticks now);
    void forget_idle_users(Ticks now);

    std::map<BudgetHolder, Account> accounts_;
    Ticks last_sweep_ = 0;
    std::uint64_t lines_left_out_ = 0;
};

}  // namespace channelbot
