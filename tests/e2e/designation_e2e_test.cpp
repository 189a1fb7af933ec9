// The designation and the bot's own operator status against the real
// binary: the same heir whichever order the server reports the bot's flags
// in, no kick or ban of the bot's own name, and no kick on a new connection
// with the rights of the old one.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace channelbot::e2e {
namespace {

constexpr std::string_view kLogin =
    "accept 20\n"
    "login Bot pw\n"
    "send 2010 NAME Bot\n"
    "expect /away *\n"
    "send 1007 CHANNEL \"Lobby\"\n";

TEST(DesignationE2e, SameFinalDesignateInBothReportOrdersWithTwoEqualOperators) {
    struct Case {
        const char* label;
        const char* channel_lines;
    } cases[] = {
        {"listing first",
         "send 1001 USER Bot 0000 [CHAT]\n"
         "send 1001 USER opA 0000 [STAR]\n"
         "send 1001 USER opB 0000 [STAR]\n"
         "send 1009 USER Bot 0002\n"},
        {"flags first",
         "send 1009 USER Bot 0002\n"
         "send 1001 USER Bot 0002 [CHAT]\n"
         "send 1001 USER opA 0000 [STAR]\n"
         "send 1001 USER opB 0000 [STAR]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        E2eOptions options(std::string(kLogin) + c.channel_lines +
                               "expect /designate opB\n"
                               "pause 1000\n"
                               "end\n",
                           "NAME Bot\nPASS pw\nCHAN Lobby\n");
        options.files = {{"database.txt",
                          "O [01BEBB4A EA8C7480] *opA\n"
                          "O [01BEBB4A EA8C7480] *opB\n"}};
        options.faketime_rate = "x10";
        E2eRun run(options);
        ASSERT_TRUE(run.start());
        ASSERT_TRUE(run.chatsim_passed(30));
        run.stop_bot();

        std::vector<std::string> designates = lines_starting_with(run.recorded(), {"/designate "});
        ASSERT_FALSE(designates.empty());
        EXPECT_EQ(designates.back(), "/designate opB");
    }
}

TEST(DesignationE2e, NoKickOrBanOfTheBotsOwnName) {
    E2eOptions options(std::string(kLogin) +
                           "send 1001 USER Bot 0000 [CHAT]\n"
                           "send 1001 USER olga 0000 [STAR]\n"
                           "send 1009 USER Bot 0002\n"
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
                       "NAME Bot\nPASS pw\nCHAN Lobby\nTAGBAN BO\nBANCHAT\n");
    options.files = {{"database.txt",
                      "O [01BEBB4A EA8C7480] *olga\n"
                      "B [01BEBB4A EA8C7480] *Bot &Zed hand-edited\n"}};
    options.faketime_rate = "x10";
    E2eRun run(options);
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(run.chatsim_passed(30));
    run.stop_bot();
}

// The old connection's rights would kick `stayer` at the first timekick
// check after a minute; on the new one the bot has no rights until the
// server reports its flags, which here it never does.
TEST(DesignationE2e, NoKickOnANewConnectionBeforeFlagsAreReported) {
    E2eOptions options(std::string(kLogin) +
                           "send 1001 USER Bot 0000 [CHAT]\n"
                           "send 1001 USER stayer 0000 [STAR]\n"
                           "send 1009 USER Bot 0002\n"
                           "expect /m stayer Timekick warning*\n"
                           "close\n"
                           "accept 20\n"
                           "login Bot pw\n"
                           "forbid /kick*\n"
                           "send 2010 NAME Bot\n"
                           "expect /away *\n"
                           // 130 s of the bot's time: past the limit and two checks.
                           "pause 13000\n"
                           "end\n",
                       "NAME Bot\nPASS pw\nCHAN Lobby\nTIMEKICK 1\n");
    options.faketime_rate = "x10";
    E2eRun run(options);
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(run.chatsim_passed(40));
    run.stop_bot();
}

}  // namespace
}  // namespace channelbot::e2e
