// SAVEDELAY spares the disk the rewrite per remark and nothing else: with
// it, the talk and joins of known users leave database.txt as it was until
// a line reports them or the bot stops; without it, each is saved before
// the next line goes out.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <string>

#include "e2e/e2e_support.h"

namespace channelbot::e2e {
namespace {

using ::testing::StartsWith;

const std::string kEnter = login_script({.away_awaited = false});
constexpr std::string_view kDatabase =
    "R [01BEBB4A EA8C7480] *bob\n"
    "R [01BEBB4A EA8C7480] *carl\n";
// carl comes, talks, and asks: sightings only, then a line that reports
// them or a line that does not.
constexpr std::string_view kSightings =
    "send 1002 JOIN carl 0000 [CHAT]\n"
    "send 1005 TALK carl 0000 \"hello\"\n"
    "send 1005 TALK carl 0000 \"anyone here?\"\n"
    "send 1005 TALK carl 0000 \"quiet today\"\n";

TEST(SaveDelayE2e, SightingsWaitForALineThatReportsThemAndNoLongerWithout) {
    struct Case {
        const char* label;
        const char* config;
        const char* asked;  // the chatsim line
        const char* arrives;
        bool saved;  // database.txt holds carl's sightings at the kill
    };
    const Case cases[] = {
        {"SAVEDELAY, a line that reports nothing stored", "SAVEDELAY 3600\n",
         "send 1005 TALK carl 0000 \"!who\"", "I see:", false},
        {"SAVEDELAY, seen", "SAVEDELAY 3600\n", "send 1005 TALK carl 0000 \"!seen carl\"",
         "carl joined, left or talked", true},
        {"SAVEDELAY, allseen", "SAVEDELAY 3600\n", "send 1004 WHISPER carl 0000 \"allseen\"",
         "Last 10 I've seen:", true},
        {"SAVEDELAY, whois", "SAVEDELAY 3600\n", "send 1005 TALK carl 0000 \"!whois carl\"",
         "carl (R) uses nicks:", true},
        {"no SAVEDELAY, a line that reports nothing stored", "",
         "send 1005 TALK carl 0000 \"!who\"", "I see:", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        E2eOptions options(kEnter + std::string(kSightings) + c.asked + "\npause 20000\nend\n",
                           std::string("NAME Bot\nPASS pw\nCHAN Lobby\n") + c.config);
        options.files = {{"database.txt", std::string(kDatabase)}};
        E2eRun run(options);
        ASSERT_TRUE(run.start());
        ASSERT_TRUE(run.wait_for_recorded(c.arrives, 20)) << run.console();
        // SIGKILL in the pause after the answer: only what was saved before
        // it is on disk.
        run.stop_bot();
        const std::string database = run.read_file("database.txt");
        if (c.saved) {
            EXPECT_THAT(database, StartsWith("R [")) << database;
            EXPECT_NE(database.find("*carl\n"), std::string::npos) << database;
            EXPECT_LT(database.find("*carl\n"), database.find("*bob\n"))
                << "carl's sighting put him first\n"
                << database;
        } else {
            EXPECT_EQ(database, kDatabase);
        }
    }
}

TEST(SaveDelayE2e, AStopSavesTheSightingsThatWaited) {
    E2eOptions options(kEnter + std::string(kSightings) + "pause 20000\nend\n",
                       "NAME Bot\nPASS pw\nCHAN Lobby\nSAVEDELAY 3600\n");
    options.files = {{"database.txt", std::string(kDatabase)}};
    E2eRun run(options);
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(run.wait_for_console("quiet today", 20)) << run.console();
    EXPECT_EQ(run.read_file("database.txt"), kDatabase) << "talk alone saves nothing yet";
    run.signal_bot(SIGTERM);
    const std::optional<ExitStatus> status = run.wait_bot(10);
    ASSERT_TRUE(status.has_value()) << run.console();
    const std::string database = run.read_file("database.txt");
    EXPECT_LT(database.find("*carl\n"), database.find("*bob\n")) << database;
}

}  // namespace
}  // namespace channelbot::e2e
