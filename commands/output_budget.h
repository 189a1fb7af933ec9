#pragma once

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

// The pacing time charged to each user, over a sliding window.
class OutputBudget {
  public:
    // What `user` may still cost within the window that ends at `now`.
    std::uint64_t remaining_ms(std::string_view user, Ticks now);
    void charge(std::string_view user, Ticks at, std::uint32_t ms);
    // True once per window for a user who has been refused: the moment to
    // log it, without flooding the console with a line per ignored command.
    bool first_refusal(std::string_view user, Ticks now);
    // Users with anything still on their account.
    std::size_t users_tracked() const { return accounts_.size(); }

  private:
    struct Use {
        Ticks at;
        std::uint32_t ms;
    };
    struct Account {
        std::deque<Use> uses;  // oldest first
        std::optional<Ticks> refusal_logged;
    };
    static bool within_window(Ticks at, Ticks now);
    Account& account_of(std::string_view user, Ticks now);
    // Forgets uses and refusals that have left the window.
    static void expire(Account& account, Ticks now);
    void forget_idle_users(Ticks now);

    std::map<std::string, Account> accounts_;  // by upper-cased name
    Ticks last_sweep_ = 0;
};

}  // namespace channelbot
