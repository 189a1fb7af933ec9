// A short channel life through the main commands, spoken and whispered,
// ending with the Master's whispered shutdown: exact bytes on the wire, exit
// status 0 and the database as saved.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace channelbot::e2e {
namespace {

using ::testing::HasSubstr;

// Each send line is answered by the expect after it, so the steps run strictly in order. bob, a
// Regular, is first refused a kick and then succeeds after the owner whispers a promotion. The
// spammer's rejoin brings a whois. The final "silent 10 hangup" requires the bot to close the
// connection after the Master's shutdown.
TEST(CommandsE2e, AChannelLifeThroughTheMainCommandsEndsWithTheMastersShutdown) {
    E2eOptions options(login_script({.members = {{"Zed"}, {"bob", "SEXP"}, {"spammer"}},
                                     .ops = BotOps::after_listing}) +
                           "expect /designate Zed\n"
                           "send 1005 TALK spammer 0000 \"buy gold at example.invalid\"\n"
                           "send 1005 TALK bob 0000 \"!kick spammer spam\"\n"
                           "expect You are not an operator\n"
                           "send 1004 WHISPER Zed 0000 \"promote bob\"\n"
                           "expect /m Zed Promoted bob to status Operator\n"
                           "send 1005 TALK bob 0000 \"!kick spammer no advertising\"\n"
                           "expect Kicked spammer\n"
                           "send 1003 LEAVE spammer 0000\n"
                           "send 1002 JOIN spammer 0000 [STAR]\n"
                           "expect /whois spammer\n"
                           "send 1005 TALK bob 0000 \"!ban spammer advertising\"\n"
                           "expect Banned spammer\n"
                           "send 1003 LEAVE spammer 0000\n"
                           "send 1005 TALK bob 0000 \"!whois spammer\"\n"
                           "expect spammer was banned by *\n"
                           "send 1005 TALK bob 0000 \"!seen carol\"\n"
                           "expect carol joined*\n"
                           "send 1004 WHISPER bob 0000 \"mail carol the notes are in the forum\"\n"
                           "expect /m bob Botmail queued for delivery\n"
                           "send 1004 WHISPER Zed 0000 \"demote bob\"\n"
                           "expect /m Zed Demoted bob to status Regular\n"
                           "send 1005 TALK Zed 0000 \"!meeting\"\n"
                           "expect /kick bob *\n"
                           "send 1003 LEAVE bob 0000\n"
                           "send 1005 TALK Zed 0000 \"!meeting\"\n"
                           "expect The meeting is now concluded\n"
                           "send 1002 JOIN bob 0000 [SEXP]\n"
                           "expect /whois bob\n"
                           "send 1004 WHISPER bob 0000 \"shutdown\"\n"
                           "expect /m bob You are not bot master\n"
                           "send 1004 WHISPER Zed 0000 \"shutdown\"\n"
                           "silent 10 hangup\n"
                           "end\n",
                       "NAME Bot\nPASS pw\nCHAN Lobby\nOWNER Zed\n");
    // carol is kept as an exact line so that her record can be checked byte for byte after the
    // save, times included.
    const std::string carol = "G [01BEBB4A EA8C7480] *carol\n";
    // bob starts as R with account #42 and the others as G. Zed has no record yet, and the saved
    // file below shows him added as M.
    options.files = {{"database.txt",
                      "R [01BEBB4A EA8C7480] #42 *bob\n"
                      "G [01BEBB4A EA8C7480] *spammer\n" +
                          carol}};
    options.faketime_rate = "x10";
    E2eRun run(options);
    ASSERT_TRUE(run.start());
    // The bot's time runs ten times faster, so the whole script with its quiet spells fits within
    // 40 s of real time.
    ASSERT_TRUE(run.chatsim_passed(40));
    // The bot is checked for having exited, not merely hung up, within 5 s.
    auto status = run.wait_bot(5);
    ASSERT_TRUE(status.has_value()) << "the bot is still running after its shutdown";
    EXPECT_EQ(status->describe(), "exit code 0");

    EXPECT_TRUE(wire_matches(
        wire_lines_after_login(run.recorded()),
        {
            "/away [ Corvane BoT v 1.0 ] \r\n", "/designate Zed\r\n",
            // A Regular may not kick; once promoted he may.
            "You are not an operator\r\n", "/m Zed Promoted bob to status Operator\r\n",
            "/kick spammer no advertising\r\n", "Kicked spammer\r\n", "/whois spammer\r\n",
            "/ban spammer bob banned spammer: advertising\r\n", "Banned spammer\r\n",
            "spammer (B) uses nicks: spammer\r\n", "spammer was banned by bob (advertising)\r\n",
            "carol joined, left or talked <*> ago\r\n", "/m bob Botmail queued for delivery\r\n",
            "/m Zed Demoted bob to status Regular\r\n",
            // The meeting kicks everyone below Operator; the bot and the
            // Master stay.
            "Zed started a private meeting of operators\r\n",
            "/kick bob A private meeting is in progress\r\n", "The meeting is now concluded\r\n",
            "/whois bob\r\n", "/m bob You are not bot master\r\n",
            // The shutdown itself sends nothing.
        }));

    // Every record as the life left it, most recently seen first; carol was
    // never seen, so her line is untouched. The botmail waits for her.
    std::string database = run.read_file("database.txt");
    // mask_times turns each timestamp into [T], so only the order and the fields are compared.
    // spammer's ban keeps bob as the one who banned and "advertising" as the reason.
    EXPECT_EQ(mask_times(database),
              "R [T] #42 *bob\n"
              "M [T] *Zed\n"
              "B [T] *spammer &bob advertising\n"
              "G [T] *carol\n");
    // Unlike the others, carol's line keeps its original timestamp, because nothing about her
    // changed.
    EXPECT_THAT(database, HasSubstr(carol));
    // The save leaves no databasetmp.txt behind in the bot's folder.
    EXPECT_FALSE(run.file_exists("databasetmp.txt"));
    // The mail line holds the time, the sender, the recipient and the text, and is still queued
    // because carol never joined.
    EXPECT_EQ(mask_times(run.read_file("mail.txt")), "[T] bob carol the notes are in the forum\n");
    EXPECT_THAT(run.console(), HasSubstr("****** Banned spammer ******\n"));
}

}  // namespace
}  // namespace channelbot::e2e
