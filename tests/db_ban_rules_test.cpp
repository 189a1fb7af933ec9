/*
 * Tests the ban helpers. Each one writes a "/ban" chat line into the harness outbox and ends the
 * console output with a "****** Banned name ******" log line. They also test the status ban's
 * default wording, and which product numbers BanRules treats as barred. Every case builds a fresh
 * BotHarness and reads back what was sent and logged.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "db/ban_rules.h"
#include "events/ban_lines.h"
#include "support/bot_harness.h"

namespace channelbot::testing {
namespace {

// Every ban line goes out through BanRules with the one log line after it.
TEST(BanRules, EachBanLineIsSentWithItsLogLine) {
    struct Case {
        const char* label;
        std::function<void(Outbox&)> send;
        std::string sent;
        std::string name;
    } cases[] = {
        {"by a caller", [](Outbox& out) { send_ban_by(out, "x", "Op", "x", "spam"); },
         "/ban x Op banned x: spam\r\n", "x"},
        {"product", [](Outbox& out) { send_product_ban(out, "y", kProductChat); },
         "/ban y No chat users allowed!!\r\n", "y"},
        {"unknown product", [](Outbox& out) { send_product_ban(out, "y", kUnknownProduct); },
         "/ban y No unknown client users allowed!!\r\n", "y"},
        {"tag", [](Outbox& out) { send_tag_ban(out, "z[t]", "[T]", "z[t]"); },
         "/ban z[t] [T] is tagbanned: z[t]\r\n", "z[t]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh harness per case keeps earlier sends and console lines out of the comparison.
        BotHarness h;
        c.send(h.parts->outbox);
        EXPECT_EQ(h.take_sent(), c.sent);
        const std::string console = h.take_console();
        const std::string logged = "****** Banned " + c.name + " ******\n";
        // Only the console's tail is compared, since other lines may come first. The guard keeps
        // substr's start position from wrapping below zero.
        ASSERT_GE(console.size(), logged.size()) << console;
        EXPECT_EQ(console.substr(console.size() - logged.size()), logged);
    }
}

TEST(BanRules, StatusBanUsesTheRecordOrDefaultsAndNeverTheBotsOwnName) {
    BotHarness h;
    UserRecord r;
    r.set_main_nick("Main");
    send_status_ban(h.parts->outbox, h.parts->session().own_name, "alias", r);
    // With no ban data, the default sender "An operator" and the reason "You are banned" are used.
    // The text names the main nick while the alias is banned.
    EXPECT_EQ(h.take_sent(), "/ban alias An operator banned Main: You are banned\r\n");
    r.set_banned_by("Op");
    r.set_ban_reason("flood");
    send_status_ban(h.parts->outbox, h.parts->session().own_name, "alias", r);
    EXPECT_EQ(h.take_sent(), "/ban alias Op banned Main: flood\r\n");
    h.take_console();
    // Passing "BOT" as the present name, which the test name ties to the bot's own name, sends
    // nothing and logs nothing.
    send_status_ban(h.parts->outbox, h.parts->session().own_name, "BOT", r);
    EXPECT_EQ(h.take_sent(), "");
    EXPECT_EQ(h.take_console(), "");
}

TEST(BanRules, ProductBarsHoldOnlyForConfiguredProductsInRange) {
    BanRules rules;
    // Value-initialised, so every product starts unbarred.
    std::array<bool, kProductCount> barred{};
    barred[kProductDiabloDemo] = true;
    rules.set_barred_products(barred);
    EXPECT_TRUE(rules.product_barred(kProductDiabloDemo));
    EXPECT_FALSE(rules.product_barred(kProductChat));
    // Numbers below 0 or from kProductCount up are answered false rather than used as an index.
    EXPECT_FALSE(rules.product_barred(-1));
    EXPECT_FALSE(rules.product_barred(static_cast<int>(kProductCount)));
}

}  // namespace
}  // namespace channelbot::testing
