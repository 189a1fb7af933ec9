// Who the bot listens to: the gatekeeper's ban, product and Guest policy,
// decided once per line before any command runs.

#include <gtest/gtest.h>

#include "commands/gatekeeper.h"
#include "support/test_helpers.h"

namespace channelbot::testing {
namespace {

// A gatekeeper over the harness's bot, with a budget of its own.
struct Gate {
    OutputBudget budget;
    Gatekeeper gate;
    explicit Gate(BotHarness& h)
        : gate(h.parts->store, h.parts->channel, h.parts->bans, h.parts->config, h.parts->session(),
               budget, h.fakes.clock) {}
};

TEST(Gatekeeper, BarredProductIsIgnoredBelowRegular) {
    struct Case {
        const char* label;
        const char* product;
        int status;  // -1: no record
        const char* asked;
        bool barred;
    } cases[] = {
        {"Guest with barred product", "CHAT", Guest, "carol", true},
        {"no record with barred product", "CHAT", -1, "CAROL", true},
        {"Banned with barred product", "CHAT", Banned, "carol", true},
        {"Regular with barred product", "CHAT", Regular, "carol", false},
        {"Guest with allowed product", "STAR", Guest, "carol", false},
        {"unknown code barred", "W2BN", Guest, "carol", true},
        {"not present", "CHAT", Guest, "dave", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        BotHarness h(config_with("BANCHAT\nBANUNKNOWNPRODUCT\n"));
        h.enter_home_channel();
        if (c.status >= 0) h.add_record("carol", c.status);
        h.list_user("carol", 0, c.product);
        const Caller caller = Gate(h).gate.talker(c.asked);
        EXPECT_EQ(caller.hearing == Hearing::ignored, c.barred);
    }
}

TEST(Gatekeeper, TheCallerCarriesWhatTheCommandsNeed) {
    BotHarness h;
    h.enter_home_channel();
    const UserRecord& rita = h.add_record("Rita", Regular, {"rita_afk"});
    h.list_user("rita_afk");
    Gate g(h);
    const Gatekeeper& gate = g.gate;

    const Caller caller = gate.whisperer("RITA_AFK", false);
    EXPECT_EQ(caller.record, &rita);
    ASSERT_NE(caller.member, nullptr);
    EXPECT_EQ(caller.member->name, "rita_afk");
    EXPECT_EQ(caller.hearing, Hearing::listened);
    EXPECT_TRUE(caller.at_least(Regular));
    EXPECT_FALSE(caller.at_least(Operator));
    // Every nick of a record pays from one budget.
    EXPECT_EQ(caller.budget, gate.talker("Rita").budget);
    EXPECT_NE(caller.budget, gate.talker("stranger").budget);

    // The bot's own name has every right and is never obeyed.
    const Caller self = gate.talker("bot");
    EXPECT_TRUE(self.at_least(Master));
    EXPECT_EQ(self.hearing, Hearing::ignored_silently);
    EXPECT_EQ(gate.whisperer("Bot", true).hearing, Hearing::ignored_silently);
}

// What a caller may still spend is found once, with the caller: a Guest's
// from the budget, nothing to find for a Regular, whose answers are free.
TEST(Gatekeeper, TheCallerCarriesTheBudgetLeft) {
    BotHarness h;
    h.enter_home_channel();
    h.add_record("Gina", Guest, {"gina2"});
    h.add_record("Rita", Regular);
    h.list_user("Gina");
    h.list_user("gina2");
    h.list_user("Rita");
    Gate g(h);
    const Caller gina = g.gate.talker("Gina");
    EXPECT_TRUE(gina.budgeted());
    EXPECT_EQ(gina.budget_left_ms, kOutputBudgetMs);
    EXPECT_EQ(gina.heard_at, h.fakes.clock.steady);
    g.budget.settle(gina.budget, gina.heard_at, 12000, false);
    // Another nick of the record finds the same budget, spent.
    EXPECT_EQ(g.gate.talker("gina2").budget_left_ms, kOutputBudgetMs - 12000);
    const Caller rita = g.gate.whisperer("Rita", false);
    EXPECT_FALSE(rita.budgeted());
    EXPECT_EQ(rita.budget_left_ms, 0u);
}

}  // namespace
}  // namespace channelbot::testing
