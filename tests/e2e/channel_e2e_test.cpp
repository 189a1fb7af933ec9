// The real bot in its channel: entering, gaining operator status, the sweep
// with its status ban and designation, and the join of a known user with a
// greeting, botmail and a whois request; exact bytes on the wire.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace channelbot::e2e {
namespace {

using ::testing::HasSubstr;

TEST(ChannelE2e, EntersGainsOpsSweepsDesignatesGreetsDeliversBotmailAndAsksWhois) {
    E2eOptions options(login_script({.members = {{"spammer"}, {"bob", "SEXP"}},
                                     .ops = BotOps::after_listing,
                                     .ops_note = "the server gives the bot operator status"}) +
                           "expect /designate bob\n"
                           "send 1002 JOIN carol 0000 [DRTL]\n"
                           "expect /whois carol\n"
                           // Handled after the join is complete (record saved): the member list.
                           "send 1004 WHISPER bob 0000 \"who\"\n"
                           "expect /m bob I see: *\n"
                           "end\n",
                       "NAME Bot\nPASS pw\nCHAN Lobby\nGUESTMSG Welcome back, %name.\n");
    const std::string bob = "R [01BEBB4A EA8C7480] #42 *bob\n";
    const std::string spammer = "B [01BEB726 98042000] *spammer &Zed flooding the channel\n";
    options.files = {
        {"database.txt", bob + spammer + "G [01BEBBC6 89A28200] *carol\n"},
        {"mail.txt", "[01BEBBC6 89A28200] bob carol see you at eight\n"},
    };
    options.faketime_rate = "x10";
    E2eRun run(options);
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(run.chatsim_passed(30));
    run.stop_bot();

    EXPECT_TRUE(wire_matches(wire_lines_after_login(run.recorded()),
                             {
                                 "/away [ Corvane BoT v 1.0 ] \r\n",
                                 // The sweep: the status ban with the stored data, then the
                                 // most trusted member present.
                                 "/ban spammer Zed banned spammer: flooding the channel\r\n",
                                 "/designate bob\r\n",
                                 // The join: greeting, botmail (oldest first), whois.
                                 "Welcome back, carol.\r\n",
                                 "/m carol Botmail from bob: see you at eight\r\n",
                                 "/m carol Botmail sent <*> ago\r\n",
                                 "/whois carol\r\n",
                                 "/m bob I see: carol bob spammer Bot\r\n",
                             }));

    std::string console = run.console();
    for (const char* line :
         {"Joined channel: Lobby\n", "spammer is here using Starcraft\n", "Bot acquired ops\n",
          "****** Banned spammer ******\n", "carol joined using Diablo\n"}) {
        EXPECT_THAT(console, HasSubstr(line));
    }
    // carol's record was refreshed and moved to the head; the others, only
    // listed, keep their times; the delivered botmail is gone.
    std::string database = run.read_file("database.txt");
    std::size_t head_end = database.find('\n') + 1;
    EXPECT_EQ(mask_times(database.substr(0, head_end)), "G [T] *carol\n");
    EXPECT_EQ(database.substr(head_end), bob + spammer);
    EXPECT_EQ(run.read_file("mail.txt"), "");
}

}  // namespace
}  // namespace channelbot::e2e
