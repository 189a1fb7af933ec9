// The real bot against the simulator: a claim on the owner's record, names
// that begin with the database file's markers across a restart, a guest's
// long answer against the output budget, and users' words that would begin
// a said line with a server command.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace channelbot::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr std::string_view kStamp = "[01BEBB4A EA8C7480]";

std::string record_line(std::string_view status, std::string_view rest) {
    return std::string(status) + " " + std::string(kStamp) + " " + std::string(rest) + "\n";
}

TEST(RightsE2e, AClaimOnTheOwnersRecordIsRefusedAndGuestsStillMerge) {
    E2eOptions options(
        login_script({.forbid = {"/m mallory You have been moved*"},
                      .members = {{"Zed", "CHAT"}, {"mallory", "CHAT"}, {"ally", "CHAT"}}}) +
            "send 1004 WHISPER mallory 0000 \"iam Zed\"\n"
            "expect /m mallory Use one of your nicks; !whois mallory to see them\n"
            "send 1004 WHISPER ally 0000 \"iam alice\"\n"
            "expect /m ally You have been moved to alice's database entry\n"
            "send 1004 WHISPER mallory 0000 \"promote mallory\"\n"
            "expect /m mallory You are not bot master\n"
            "send 1004 WHISPER Zed 0000 \"shutdown\"\n"
            "silent 10 hangup\n"
            "end\n",
        "NAME Bot\nPASS pw\nCHAN Lobby\nOWNER Zed\n");
    options.files = {{"database.txt", record_line("G", "*mallory") + record_line("G", "*alice") +
                                          record_line("G", "*ally")}};
    options.faketime_rate = "x10";
    E2eRun run(options);
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(run.chatsim_passed(40));
    ASSERT_TRUE(run.wait_bot(5).has_value());

    const std::string database = mask_times(run.read_file("database.txt"));
    EXPECT_THAT(database, HasSubstr("M [T] *Zed\n"));
    EXPECT_THAT(database, HasSubstr("G [T] *mallory\n"));
    EXPECT_THAT(database, HasSubstr("G [T] ally *alice\n"));
    EXPECT_THAT(database, Not(HasSubstr("G [T] *ally\n")));
}

// First run: "*Boss" joins and a whois reply gives it the account of
// mallory's record; "#777" joins; carol's whois reply names account 777;
// dave's line, as an older bot wrote it, holds a plain "#555". Second run, from
// the saved file: the owner's record is the only Master and nobody holds a
// nick or an account that a name forged.
TEST(RightsE2e, MarkedNamesReadBackAsThemselvesAfterARestart) {
    const std::string config = "NAME Bot\nPASS pw\nCHAN Lobby\nOWNER Boss\n";
    E2eOptions first(login_script({.members = {{"Boss", "CHAT"}}}) +
                         "send 1002 JOIN *Boss 0000 [STAR]\n"
                         "expect /whois \\*Boss\n"
                         "send 1018 INFO \"*Boss is logged on from account #77\"\n"
                         "send 1002 JOIN #777 0000 [STAR]\n"
                         "expect /whois #777\n"
                         "send 1002 JOIN carol 0000 [STAR]\n"
                         "expect /whois carol\n"
                         "send 1018 INFO \"carol is logged on from account #777\"\n"
                         "send 1004 WHISPER Boss 0000 \"shutdown\"\n"
                         "silent 10 hangup\n"
                         "end\n",
                     config);
    first.files = {
        {"database.txt", record_line("G", "#77 *mallory") + record_line("G", "*dave #555")}};
    first.faketime_rate = "x10";
    E2eRun run1(first);
    ASSERT_TRUE(run1.start());
    ASSERT_TRUE(run1.chatsim_passed(40));
    ASSERT_TRUE(run1.wait_bot(5).has_value());
    const std::string saved = run1.read_file("database.txt");
    EXPECT_EQ(mask_times(saved),
              "G [T] #777 *carol\n"
              "G [T] *#777\n"
              "G [T] #77 **Boss\n"
              "M [T] *Boss\n"
              "G [T] #77 *mallory\n"
              "G [T] *dave #555\n");

    E2eOptions second(login_script({.members = {{"Boss", "CHAT"}}}) +
                          "send 1004 WHISPER Boss 0000 \"operators\"\n"
                          "expect /m Boss Channel operators:*\n"
                          "send 1004 WHISPER Boss 0000 \"whois *Boss\"\n"
                          "expect /m Boss *Boss (G*\n"
                          "send 1004 WHISPER Boss 0000 \"whois #777\"\n"
                          "expect /m Boss #777 (G*\n"
                          "send 1004 WHISPER Boss 0000 \"whois carol\"\n"
                          "expect /m Boss carol (G*\n"
                          "send 1004 WHISPER Boss 0000 \"whois #555\"\n"
                          "expect /m Boss dave (G*\n"
                          "send 1004 WHISPER Boss 0000 \"shutdown\"\n"
                          "silent 10 hangup\n"
                          "end\n",
                      config);
    second.files = {{"database.txt", saved}};
    second.faketime_rate = "x10";
    E2eRun run2(second);
    ASSERT_TRUE(run2.start());
    ASSERT_TRUE(run2.chatsim_passed(40));
    ASSERT_TRUE(run2.wait_bot(5).has_value());
    const std::vector<std::string> answers = lines_starting_with(run2.recorded(), {"/m Boss"});
    EXPECT_EQ(answers, (std::vector<std::string>{
                           "/m Boss Channel operators: Boss",
                           "/m Boss *Boss (G 77) uses nicks: *Boss",
                           "/m Boss #777 (G) uses nicks: #777",
                           "/m Boss carol (G 777) uses nicks: carol",
                           "/m Boss dave (G) uses nicks: dave #555",
                       }));
    const std::string database = mask_times(run2.read_file("database.txt"));
    EXPECT_EQ(std::count(database.begin(), database.end(), 'M'), 1) << database;
    EXPECT_THAT(database, HasSubstr("M [T] *Boss\n"));
}

// 200 Regular records make "!regulars" twenty paced lines (about 113 s).
// Said by a guest it stops within the output budget, and a banned user who
// joins meanwhile is banned right after.
TEST(RightsE2e, AGuestsListFloodStaysWithinTheBudgetAndABannedJoinIsStillBanned) {
    std::string database;
    for (int i = 0; i < 200; ++i)
        database += record_line("R", "*regular" + std::to_string(100 + i));
    database += record_line("G", "*gina");
    database += record_line("B", "*evil &Zed spam");
    E2eOptions options(login_script({.members = {{"Zed", "CHAT"}, {"gina", "CHAT"}},
                                     .ops = BotOps::after_listing}) +
                           "expect /designate Zed\n"
                           "send 1005 TALK gina 0000 \"!regulars\"\n"
                           "send 1002 JOIN evil 0000 [CHAT]\n"
                           "expect/30 /ban evil Zed banned evil: spam\n"
                           "send 1005 TALK gina 0000 \"!regulars\"\n"
                           "send 1005 TALK gina 0000 \"!about\"\n"
                           "send 1004 WHISPER Zed 0000 \"shutdown\"\n"
                           "silent 10 hangup\n"
                           "end\n",
                       "NAME Bot\nPASS pw\nCHAN Lobby\nOWNER Zed\n");
    options.files = {{"database.txt", database}};
    options.faketime_rate = "x10";
    E2eRun run(options);
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(run.chatsim_passed(60));
    ASSERT_TRUE(run.wait_bot(5).has_value());

    // The pacing that gina's answers cost (every line said in the channel):
    // 1500 ms and 25 ms a byte a line.
    const std::vector<std::string> lines = wire_lines_after_login(run.recorded());
    long paced_ms = 0;
    int list_lines = 0;
    bool banned = false;
    for (const std::string& line : lines) {
        if (line.rfind("/ban evil ", 0) == 0) banned = true;
        if (line.rfind("/", 0) != 0) paced_ms += 1500 + 25 * static_cast<long>(line.size());
        if (line.rfind("Channel regulars:", 0) == 0 || line.rfind(" regular", 0) == 0) {
            ++list_lines;
        }
    }
    EXPECT_TRUE(banned);
    EXPECT_GT(list_lines, 1);
    EXPECT_LT(list_lines, 20);
    EXPECT_LE(paced_ms, 30000);
    EXPECT_THAT(
        run.console(),
        HasSubstr("***** gina has used up the output budget; commands ignored for a while\n"));
}

// A custom command's words that begin, once CR and LF are dropped, with a
// server command: nothing starting with "/" goes out for them.
TEST(RightsE2e, CarriageReturnsBeforeACommandInATemplateSendNoCommand) {
    E2eOptions options(
        login_script({.forbid = {"/designate*", "/unban*", "\\t/*", "!shutdown*"},
                      .members = {{"gina", "CHAT"}}}) +
            "raw 1005 TALK gina 0000 \"!echo \\r/designate X\"\\r\\n\n"
            "raw 1005 TALK gina 0000 \"!echo \\r\\t/designate X\"\\r\\n\n"
            "raw 1005 TALK gina 0000 \"!kick \\r\\r\\r\\r/unban Zed\"\\r\\n\n"
            "send 1005 TALK gina 0000 \"!echo !shutdown\"\n"
            "send 1005 TALK gina 0000 \"!echo hello\"\n"
            "expect hello was here\n"
            "end\n",
        "NAME Bot\nPASS pw\nCHAN Lobby\nCOMMAND echo {%0 was here}\nCOMMAND kick {%0}\n");
    options.faketime_rate = "x10";
    E2eRun run(options);
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(run.chatsim_passed(40));
    const std::vector<std::string> lines = wire_lines_after_login(run.recorded());
    for (const std::string& line : lines) {
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos) continue;
        EXPECT_TRUE(line[first] != '/' || line.rfind("/away ", 0) == 0) << line;
        EXPECT_NE(line[first], '!') << line;
    }
    EXPECT_THAT(run.console(),
                HasSubstr("Refused to say a line for gina: it would begin with \"/\"\n"));
}

}  // namespace
}  // namespace channelbot::e2e
