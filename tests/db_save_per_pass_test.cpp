// The records are saved once a pass: changes made while handling the lines
// of one receive go to disk together, before any line that may report them
// and at the end of the pass. The file after each pass is what saving after
// every change would have left.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_helpers.h"

namespace channelbot::testing {
namespace {

// A bot in its home channel with operator rights, the operator "Olga" and
// the Guests "g0".."g9" on record, and nothing sent or saved yet.
void set_up(BotHarness& h) {
    h.add_record("Olga", Operator);
    for (int i = 0; i < 10; ++i) h.add_record("g" + std::to_string(i), Guest);
    h.enter_home_channel();
    h.give_bot_ops();
    h.list_user("Olga", 0, "CHAT");
    h.fakes.files.operations.clear();
    h.take_sent();
    h.take_console();
}

TEST(SavePerPass, ALineBurstIsSavedOnce) {
    struct Case {
        const char* label;
        std::vector<std::string> lines;
        int saves;
        std::size_t whois_sent;
    } cases[] = {
        {"joins asked about with whois",
         {"1002 JOIN g0 0000 [STAR]", "1002 JOIN g1 0000 [STAR]", "1002 JOIN g2 0000 [STAR]",
          "1002 JOIN newbie 0000 [STAR]", "1002 JOIN g3 0000 [CHAT]"},
         1,
         4},
        {"talk lines of known users",
         {"1005 TALK g4 0000 \"hi\"", "1005 TALK g5 0000 \"hello\"", "1005 TALK g4 0000 \"hm\""},
         1,
         0},
        {"leaves", {"1003 LEAVE Olga 0000", "1003 LEAVE g6 0000"}, 1, 0},
        {"nothing that changes a record", {"1018 INFO \"hello\"", "1019 ERROR \"oops\""}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        BotHarness h;
        set_up(h);
        h.fakes.clock.advance_seconds(30);
        for (const std::string& l : c.lines) h.handle(l);
        EXPECT_EQ(database_saves(h), 0) << "nothing reported yet, nothing saved yet";
        h.bot->on_pass_end();
        EXPECT_EQ(database_saves(h), c.saves);
        if (c.saves > 0) expect_database_current(h);
        const std::string sent = h.take_sent();
        std::size_t whois = 0;
        for (std::size_t at = sent.find("/whois "); at != std::string::npos;
             at = sent.find("/whois ", at + 1))
            ++whois;
        EXPECT_EQ(whois, c.whois_sent) << sent;
    }
}

// What goes out after a change finds the change on disk already.
TEST(SavePerPass, AChangeIsSavedBeforeALineThatMayReportIt) {
    struct Case {
        const char* label;
        std::vector<std::string> lines;
        std::string reporting_line;  // the start of the line that must find the change saved
        std::string saved_text;      // what the file holds by then
    } cases[] = {
        {"a join, then an answer about the joiner",
         {"1002 JOIN newbie 0000 [CHAT]", "1004 WHISPER Olga 0000 \"seen newbie\""},
         "/m Olga newbie joined",
         "*newbie"},
        {"a ban, then its ban line",
         {"1004 WHISPER Olga 0000 \"ban g1 go away\""},
         "/ban g1",
         "B [01BF53EB 256D4000] *g1 &Olga go away"},
        {"a killed entry, then the answer",
         {"1004 WHISPER Olga 0000 \"killuser g2\""},
         "/m Olga Killed g2",
         "!g2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        BotHarness h;
        set_up(h);
        const FileWhenSent recorder(h, kDatabaseFile);
        for (const std::string& l : c.lines) h.handle(l);
        h.bot->on_pass_end();
        const std::optional<std::string> reported = recorder.when(c.reporting_line);
        ASSERT_TRUE(reported) << recorder.sent();
        const std::string& file_when_reported = *reported;
        if (c.saved_text.front() == '!') {
            EXPECT_EQ(file_when_reported.find(c.saved_text.substr(1)), std::string::npos)
                << file_when_reported;
        } else {
            EXPECT_NE(file_when_reported.find(c.saved_text), std::string::npos)
                << file_when_reported;
        }
        h.bot->on_pass_end();
        expect_database_current(h);
    }
}

// One pass or a pass a line: the same file in the end.
TEST(SavePerPass, OneSaveLeavesWhatASaveAChangeWouldHaveLeft) {
    const std::vector<std::string> lines = {
        "1002 JOIN newbie 0000 [STAR]",
        "1018 INFO \"newbie is logged on from account #55\"",
        "1002 JOIN g3 0000 [STAR]",
        "1018 INFO \"g3 is logged on from account #55\"",
        "1005 TALK g4 0000 \"hi\"",
        "1004 WHISPER Olga 0000 \"promote g5\"",
        "1004 WHISPER Olga 0000 \"killuser g6\"",
        "1003 LEAVE g4 0000",
    };
    BotHarness each;
    BotHarness once;
    set_up(each);
    set_up(once);
    // Lines handled in one pass are all handled before the first is paced:
    // the clock stands still, so that both runs see the same times.
    each.fakes.sleeper.moves_clock = false;
    once.fakes.sleeper.moves_clock = false;
    for (const std::string& l : lines) each.line(l);
    for (const std::string& l : lines) once.handle(l);
    once.bot->on_pass_end();
    EXPECT_EQ(once.database_file(), each.database_file());
    EXPECT_LT(database_saves(once), database_saves(each));
    EXPECT_EQ(once.take_sent(), each.take_sent());
}

// A reload reads what the changes before it left on disk, as it would have
// had every change been saved at once.
TEST(SavePerPass, AReloadFindsTheChangesOfItsPassSaved) {
    BotHarness h;
    h.add_record("Mark", Master);
    h.enter_home_channel();
    h.list_user("Mark", 0, "CHAT");
    h.handle("1002 JOIN newbie 0000 [CHAT]");
    h.handle("1004 WHISPER Mark 0000 \"reload\"");
    h.bot->on_pass_end();
    EXPECT_NE(h.parts->users().find_user("newbie"), nullptr);
    expect_database_current(h);
}

// The session loop ends a pass after each receive, and when the connection
// ends midway.
TEST(SavePerPass, TheSessionSavesEachReceiveOnce) {
    BotHarness h;
    set_up(h);
    FakeNetwork::Connection& c = *h.fakes.network.connections.back();
    c.incoming.push_back("1002 JOIN a 0000 [CHAT]\r\n1002 JOIN b 0000 [CHAT]\r\n");
    c.incoming.push_back("1002 JOIN c 0000 [CHAT]\r\n1003 LEAVE a 0000\r\n");
    c.closed_by_server = true;
    h.run_session();
    EXPECT_EQ(database_saves(h), 2);
    expect_database_current(h);
}

}  // namespace
}  // namespace channelbot::testing
