// A real server's session replayed: on its last channel entry that server
// reports the bot's operator flags before listing the bot. The bot must end
// up knowing it holds operator status.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "e2e/e2e_support.h"

namespace channelbot::e2e {
namespace {

using ::testing::HasSubstr;

// Alone in its channel, a bot that wrongly thought itself without operator
// status would send "/rejoin" on its second tick: under libfaketime at x10 a
// tick is a tenth of a second, so the three seconds of pause leave room for
// some thirty of them. The ban of a joining Banned user then shows the
// belief from the other side.
TEST(FixtureE2e, OperatorFlagsReportedBeforeTheListingLeaveTheBotWithOperatorStatus) {
    E2eOptions options(
        "forbid /rejoin\n"
        "accept 20\n"
        "replay @FIXTURES@/real-server-session.bin\n"
        "login guardbot pw\n"
        // The answer to alice's whisper comes from the replay's middle part;
        // what follows it in the replay is the channel entry in question.
        "expect/15 /m alice Haven't ever noticed bob.\n"
        "note the bot is alone in Watch Tower: 1009 for it, then its 1001\n"
        "pause 3000\n"
        "send 1002 JOIN spammer 0000 [STAR]\n"
        "expect/10 /ban spammer Zed banned spammer: flooding\n"
        "end\n",
        "NAME guardbot\nPASS pw\nCHAN Watch Tower\n");
    options.files = {{"database.txt", "B [01BEB726 98042000] *spammer &Zed flooding\n"}};
    options.faketime_rate = "x10";
    E2eRun run(options);
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(run.chatsim_passed(40));
    // Logged after the ban line has gone out and its pause has passed.
    EXPECT_TRUE(run.wait_for_console("****** Banned spammer ******\n", 5)) << run.console();
    run.stop_bot();

    std::string console = run.console();
    std::size_t last_entry = console.rfind("Joined channel: Watch Tower\n");
    ASSERT_NE(last_entry, std::string::npos) << console;
    EXPECT_THAT(console.substr(last_entry),
                HasSubstr("Got userflags for user guardbot not in the inchan_users\n"
                          "guardbot has ops and is using chat\n"));
}

}  // namespace
}  // namespace channelbot::e2e
