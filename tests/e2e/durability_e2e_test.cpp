// The real binary never reports what it has not stored: a kill at the
// moment a line arrives finds the change on disk, a stop signal keeps the
// pass's changes, a botmail lost with the connection comes again, and
// neither many botmails nor a guest's commands can hold the bot.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "e2e/e2e_support.h"
#include "support/text_count.h"

namespace channelbot::e2e {
namespace {

using ::channelbot::testing::count_of;

using ::testing::HasSubstr;
using ::testing::Not;

// The same login script opens every test here, and the botmail test uses it again for its second
// connection.
const std::string kEnter = login_script({.away_awaited = false});
// LOGFILE gives each run a bot.log, which the SIGTERM test reads for the bot's stop line.
constexpr std::string_view kConfig = "NAME Bot\nPASS pw\nCHAN Lobby\nLOGFILE bot.log\n";

// Each case waits until the bot has sent the reply that shows it handled the server's line, then
// kills it at once, so only what was written while handling that line can be on disk.
TEST(DurabilityE2e, AKillTheMomentAReportingLineArrivesFindsTheChangeOnDisk) {
    struct Case {
        const char* label;
        std::string database;
        std::string lines;  // what the server sends once the bot is in
        // Text the bot must have sent before the kill; the wait matches it in what the bot sent to
        // the server.
        std::string arrives;
        std::string stored;      // in database.txt after the kill
        std::string not_stored;  // gone from it
    };
    // In the second case the master Mark whispers "promote evil": evil's Banned record must be on
    // disk as a G record, and its ban reason "flooding" must be gone.
    const Case cases[] = {
        {"the newcomer greeting", "", "send 1002 JOIN newbie 0000 [CHAT]\n", "Welcome newbie",
         "*newbie\n", ""},
        {"the unban of a promoted Banned record",
         "M [01BEBB4A EA8C7480] *Mark\nB [01BEBB4A EA8C7480] *evil &Zed flooding\n",
         "send 1001 USER Mark 0000 [CHAT]\nsend 1004 WHISPER Mark 0000 \"promote evil\"\n",
         "/unban evil", "G [01BEBB4A EA8C7480] *evil\n", "flooding"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The long pause keeps chatsim connected while the kill happens; TGREET gives the greeting
        // that the first case waits for.
        E2eOptions options(std::string(kEnter) + c.lines + "pause 20000\nend\n",
                           std::string(kConfig) + "TGREET Welcome %name\n");
        // An empty database string gives no database.txt, so the bot starts without one.
        if (!c.database.empty()) options.files = {{"database.txt", c.database}};
        E2eRun run(options);
        ASSERT_TRUE(run.start());
        ASSERT_TRUE(run.wait_for_recorded(c.arrives, 20)) << run.console();
        // SIGKILL during the pause that follows the line: the end of the pass
        // never comes.
        run.stop_bot();
        const std::string database = run.read_file("database.txt");
        EXPECT_THAT(database, HasSubstr(c.stored));
        if (!c.not_stored.empty()) {
            EXPECT_THAT(database, Not(HasSubstr(c.not_stored)));
        }
    }
}

// Twenty joins make the bot ask /whois for each name in turn; SIGTERM comes as soon as the
// question about j2 has gone out.
TEST(DurabilityE2e, SigtermDuringABurstOfWhoisQuestionsKeepsEveryHandledJoin) {
    std::string joins;
    for (int i = 0; i < 20; ++i) joins += "send 1002 JOIN j" + std::to_string(i) + " 0000 [STAR]\n";
    E2eOptions options(std::string(kEnter) + joins + "expect /whois j2\npause 20000\nend\n",
                       std::string(kConfig));
    E2eRun run(options);
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(run.wait_for_recorded("/whois j2\r\n", 30)) << run.console();
    run.signal_bot(SIGTERM);
    // The pause after the question is cut short (platform_stop_signal_test
    // shows it); the wait here also covers the final save on a busy disk.
    const std::optional<ExitStatus> status = run.wait_bot(10);
    ASSERT_TRUE(status.has_value()) << run.console();
    // The bot must end by the signal itself, not by an exit code.
    EXPECT_FALSE(status->exited) << status->describe();
    EXPECT_EQ(status->signal, SIGTERM);
    const std::string database = run.read_file("database.txt");
    // j0 to j2 were all handled before the signal, so each must be in the final save.
    for (const char* handled : {"*j0\n", "*j1\n", "*j2\n"})
        EXPECT_THAT(database, HasSubstr(handled));
    // No later question may follow once the stop signal has arrived.
    EXPECT_THAT(run.recorded(), Not(HasSubstr("/whois j3")));
    EXPECT_THAT(run.read_file("bot.log"), HasSubstr("Stopping on SIGTERM\n"));
}

// The first connection closes right after the bot whispers the botmail, so the mail must stay in
// mail.txt and go out again on the next connection.
TEST(DurabilityE2e, ABotmailWhisperedJustBeforeTheServerClosesIsDeliveredAgain) {
    const std::string sighting =
        "send 1002 JOIN bob 0000 [CHAT]\n"
        "expect /m bob Botmail sent *\n";
    // The note line marks in chatsim's output where the second connection begins.
    E2eOptions options(std::string(kEnter) + sighting + "close\n" + "note the next connection\n" +
                           std::string(kEnter) + sighting + "send 2000 NULL\npause 2000\nend\n",
                       std::string(kConfig));
    options.files = {{"database.txt", "R [01BEBB4A EA8C7480] *bob\n"},
                     {"mail.txt", "[01BEBBC6 89A28200] alice bob see you at eight\n"}};
    options.faketime_rate = "x10";
    E2eRun run(options);
    ASSERT_TRUE(run.start());
    // Seeing the marker means the first connection is over, and the mail must still be stored at
    // this point.
    ASSERT_TRUE(run.wait_for_chatsim_output("-- the next connection", 30)) << run.console();
    EXPECT_THAT(run.read_file("mail.txt"), HasSubstr("alice bob see you at eight"));
    ASSERT_TRUE(run.chatsim_passed(30));
    // One whisper on each connection gives a count of 2.
    EXPECT_EQ(count_of(run.recorded(), "/m bob Botmail from alice: see you at eight\r\n"), 2u);
    // Shown to have arrived the second time: gone.
    run.stop_bot();
    EXPECT_EQ(run.read_file("mail.txt"), "");
}

// Thirty botmails wait for bob; each join delivers at most five, so the ban of evil is not held
// back behind all thirty.
TEST(DurabilityE2e, ThirtyWaitingBotmailsDoNotHoldBackTheNextBan) {
    std::string mail;
    for (int i = 0; i < 30; ++i) mail += "[01BEBBC6 89A28200] s" + std::to_string(i) + " bob hi\n";
    E2eOptions options(std::string(kEnter) +
                           "send 1009 USER Bot 0002\n"
                           "send 1002 JOIN bob 0000 [CHAT]\n"
                           "send 1002 JOIN evil 0000 [CHAT]\n"
                           "expect/30 /ban evil *\n"
                           "send 2000 NULL\n"
                           "pause 1000\n"
                           "end\n",
                       std::string(kConfig));
    options.files = {
        {"database.txt", "R [01BEBB4A EA8C7480] *bob\nB [01BEBB4A EA8C7480] *evil &Zed spam\n"},
        {"mail.txt", mail}};
    options.faketime_rate = "x10";
    E2eRun run(options);
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(run.chatsim_passed(40));
    run.stop_bot();
    const std::string sent = run.recorded();
    // 30 waiting minus 5 delivered leaves the 25 named in the bot's notice, and the same 25 lines
    // stay in mail.txt.
    EXPECT_EQ(count_of(sent, "Botmail from"), 5u);
    // The ban follows the bounded delivery (and the designation of bob).
    EXPECT_THAT(sent, HasSubstr("/m bob Botmails still waiting for you: 25; they follow when you "
                                "next join\r\n/designate bob\r\n/ban evil"));
    EXPECT_EQ(count_of(run.read_file("mail.txt"), " bob hi\n"), 30u - 5u);
}

// Gina's "regulars" whisper asks for all 200 regular names, which uses up her output budget; her
// two mail commands that follow must then get no botmail reply.
TEST(DurabilityE2e, AGuestPastTheBudgetQueuesNothing) {
    std::string database = "G [01BEBB4A EA8C7480] *Gina\n";
    for (int i = 0; i < 200; ++i)
        database += "R [01BEBB4A EA8C7480] *reg" + std::to_string(i) + "\n";
    E2eOptions options(std::string(kEnter) +
                           "send 1001 USER Gina 0000 [CHAT]\n"
                           "send 1004 WHISPER Gina 0000 \"regulars\"\n"
                           "pause 6000\n"
                           "forbid /m Gina Botmail*\n"
                           "send 1004 WHISPER Gina 0000 \"mail reg1 hello\"\n"
                           "send 1004 WHISPER Gina 0000 \"mail reg2 hello\"\n"
                           "pause 2000\n"
                           "end\n",
                       std::string(kConfig));
    options.files = {{"database.txt", database}};
    options.faketime_rate = "x10";
    E2eRun run(options);
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(run.chatsim_passed(30));
    run.stop_bot();
    EXPECT_THAT(run.console(), HasSubstr("***** Gina has used up the output budget"));
    // This passes whether mail.txt was never written or was left empty.
    EXPECT_FALSE(run.file_exists("mail.txt") && !run.read_file("mail.txt").empty())
        << run.read_file("mail.txt");
}

}  // namespace
}  // namespace channelbot::e2e
