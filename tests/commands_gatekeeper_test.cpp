// Who the bot listens to: the gatekeeper's ban, product and Guest policy,
// decided once per line before any command runs.

#include <gtest/gtest.h>

#include "commands/gatekeeper.h"
#include "support/test_helpers.h"

namespace channelbot::testing {
namespace {

Gatekeeper gatekeeper_of(ChannelBot& bot) {
    return Gatekeeper(bot.store(), bot.channel(), bot.bans(), bot.config(), bot.session());
}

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
        const Caller caller = gatekeeper_of(*h.bot).talker(c.asked);
        EXPECT_EQ(caller.hearing == Hearing::ignored, c.barred);
    }
}

TEST(Gatekeeper, TheCallerCarriesWhatTheCommandsNeed) {
    BotHarness h;
    h.enter_home_channel();
    const UserRecord& rita = h.add_record("Rita", Regular, {"rita_afk"});
    h.list_user("rita_afk");
    const Gatekeeper gate = gatekeeper_of(*h.bot);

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

}  // namespace
}  // namespace channelbot::testing
