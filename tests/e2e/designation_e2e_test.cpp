// The designation and the bot's own operator status against the real
// binary: the same heir whichever order the server reports the bot's flags
// in, no kick or ban of the bot's own name, and no kick on a new connection
// with the rights of the old one.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "e2e/e2e_support.h"

namespace channelbot::e2e {
namespace {

// Runs the bot at ten times speed, with `database` as database.txt when
// given, until chatsim has finished `script`; the failure holds chatsim's
// report. What the bot sent goes to `recorded` when asked for.
::testing::AssertionResult passes(std::string script, std::string config, std::string database,
                                  double seconds, std::string* recorded = nullptr) {
    E2eOptions options(std::move(script), std::move(config));
    if (!database.empty()) options.files = {{"database.txt", std::move(database)}};
    options.faketime_rate = "x10";
    E2eRun run(options);
    if (::testing::AssertionResult started = run.start(); !started) return started;
    ::testing::AssertionResult passed = run.chatsim_passed(seconds);
    run.stop_bot();
    if (recorded) *recorded = run.recorded();
    return passed;
}

TEST(DesignationE2e, SameFinalDesignateInBothReportOrdersWithTwoEqualOperators) {
    struct Case {
        const char* label;
        BotOps ops;
    } cases[] = {
        {"listing first", BotOps::after_listing},
        {"flags first", BotOps::before_listing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string recorded;
        ASSERT_TRUE(passes(login_script({.members = {{"opA"}, {"opB"}}, .ops = c.ops}) +
                               "expect /designate opB\n"
                               "pause 1000\n"
                               "end\n",
                           "NAME Bot\nPASS pw\nCHAN Lobby\n",
                           "O [01BEBB4A EA8C7480] *opA\n"
                           "O [01BEBB4A EA8C7480] *opB\n",
                           30, &recorded));

        std::vector<std::string> designates = lines_starting_with(recorded, {"/designate "});
        ASSERT_FALSE(designates.empty());
        EXPECT_EQ(designates.back(), "/designate opB");
    }
}

TEST(DesignationE2e, NoKickOrBanOfTheBotsOwnName) {
    EXPECT_TRUE(passes(login_script({.members = {{"olga"}}, .ops = BotOps::after_listing}) +
                           "expect /designate olga\n"
                           "send 1004 WHISPER olga 0000 \"meeting\"\n"
                           "expect olga started a private meeting of operators\n"
                           "forbid /kick Bot*\n"
                           "forbid /ban Bot*\n"
                           "send 1002 JOIN Bot 0000 [CHAT]\n"
                           "send 1002 JOIN stranger 0000 [STAR]\n"
                           "expect /kick stranger A private meeting is in progress\n"
                           "send 1004 WHISPER olga 0000 \"meeting\"\n"
                           "expect The meeting is now concluded\n"
                           "send 1002 JOIN Bot 0000 [CHAT]\n"
                           "send 1002 JOIN Bob 0000 [STAR]\n"
                           "expect /ban Bob BO is tagbanned: Bob\n"
                           "send 1002 JOIN chatter 0000 [CHAT]\n"
                           "expect /ban chatter No chat users allowed!!\n"
                           "end\n",
                       // A tag the bot's own name carries, and a barred product.
                       "NAME Bot\nPASS pw\nCHAN Lobby\nTAGBAN BO\nBANCHAT\n",
                       "O [01BEBB4A EA8C7480] *olga\n"
                       "B [01BEBB4A EA8C7480] *Bot &Zed hand-edited\n",
                       30));
}

// The old connection's rights would kick `stayer` at the first timekick
// check after a minute; on the new one the bot has no rights until the
// server reports its flags, which here it never does.
TEST(DesignationE2e, NoKickOnANewConnectionBeforeFlagsAreReported) {
    EXPECT_TRUE(
        passes(login_script({.members = {{"stayer"}}, .ops = BotOps::after_listing}) +
                   "expect /m stayer Timekick warning*\n"
                   "close\n" +
                   login_script({.forbid_from_login = {"/kick*"}, .channel = std::nullopt}) +
                   // 130 s of the bot's time: past the limit and two checks.
                   "pause 13000\n"
                   "end\n",
               "NAME Bot\nPASS pw\nCHAN Lobby\nTIMEKICK 1\n", "", 40));
}

}  // namespace
}  // namespace channelbot::e2e
