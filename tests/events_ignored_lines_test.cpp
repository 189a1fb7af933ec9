// A server (or a stranger) that floods the bot with lines it ignores adds a
// few lines a minute to the log: the first of each kind in full, then how
// many more came.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "events/ignored_lines.h"
#include "support/roster.h"
#include "support/test_helpers.h"
#include "support/text_count.h"

namespace channelbot::testing {
namespace {

// Each case floods one kind of ignored line and checks the first log, the summary a minute later
// and the full line when the next minute starts.
TEST(IgnoredLines, EachKindFloodIsOneLineThenItsCountAMinuteLater) {
    struct Case {
        const char* label;
        std::string line;  // sent 500 times within a minute
        std::string first;
        std::string summary;
    };
    const Case cases[] = {
        {"lines without a name", "1002 JOIN  0000 [STAR]",
         "Ignored a 1002 line without a user name\n",
         "... 499 more lines without a user name in the last minute\n"},
        {"unknown ids", "1234 X y 0", "Unhandled event ID 1234\n",
         "... 499 more lines of unknown event ids in the last minute\n"},
        {"whispers from outside the channel", "1004 WHISPER stranger 0000 \"hello\"",
         "stranger whispers 'hello'\n***** whisper ignored\n",
         "... 499 more whispers ignored in the last minute\n"},
        {"flag changes of users not listed", "1009 USER ghost 0000",
         "Got userflags for user ghost not in the inchan_users\n",
         "... 499 more flag changes of users not in the channel in the last minute\n"},
        {"leaves of users not listed", "1003 LEAVE ghost 0000",
         "ghost left the channel but was not in the inchan_users\n",
         "... 499 more leaves of users not in the channel in the last minute\n"},
        {"whois replies on nobody", "1018 INFO \"ghost is logged on from account #12\"",
         "INFO: ghost is logged on from account #12\n"
         "******** Got a whois reply on ghost, who has no entry\n",
         "... 499 more whois replies on users without an entry in the last minute\n"},
        {"talk of a banned user", "1005 TALK Bad 0000 \"spam\"",
         "Bad says 'spam'\n***** talk ignored\n",
         "... 499 more talk lines ignored in the last minute\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Bad is present with a Banned record, so the talk case has a banned user in the channel.
        Roster ch({present("Bad", Banned)});
        for (int i = 0; i < 500; ++i) ch.h.line(c.line);
        std::string console = ch.h.take_console();
        // The whois replies are logged as information all the same.
        if (c.line.rfind("1018", 0) == 0) {
            // Each whois reply is still logged as INFO, while the note about the missing entry
            // appears only once.
            EXPECT_EQ(count_of(console, "INFO: ghost"), 500u);
            EXPECT_EQ(count_of(console, "Got a whois reply"), 1u) << console.substr(0, 400);
        } else {
            EXPECT_EQ(console, c.first);
        }
        // 61 seconds pass, so the tick closes the minute and logs a count of the other 499 lines.
        ch.h.fakes.clock.advance_seconds(61);
        ch.h.tick();
        EXPECT_EQ(ch.h.take_console(), c.summary);
        // A new minute begins with a line in full again.
        ch.h.line(c.line);
        // The search starts at size-2 to step over the trailing '\n'. For "stranger whispers
        // 'hello'\n***** whisper ignored\n", in_full is "***** whisper ignored\n"; a one-line
        // first is used whole.
        const std::size_t last_line = c.first.rfind('\n', c.first.size() - 2);
        const std::string in_full =
            last_line == std::string::npos ? c.first : c.first.substr(last_line + 1);
        EXPECT_NE(ch.h.take_console().find(in_full), std::string::npos) << in_full;
    }
}

// Three kinds are flooded 200 times a minute for an hour, with a tick after each minute.
TEST(IgnoredLines, AFloodOfAnHourGrowsTheLogByAFewLinesAMinute) {
    BotHarness h(config_with("LOGFILE bot.log\n"));
    h.enter_home_channel();
    h.take_console();
    const std::size_t before = h.fakes.files.files["bot.log"].size();
    for (int minute = 0; minute < 60; ++minute) {
        for (int i = 0; i < 200; ++i) {
            h.line("1002 JOIN  0000 [STAR]");
            h.line("1004 WHISPER outsider 0000 \"" + std::string(200, 'w') + "\"");
            h.line("9999 NOISE x 0");
        }
        h.fakes.clock.advance_seconds(60);
        h.tick();
    }
    const std::size_t grown = h.fakes.files.files["bot.log"].size() - before;
    // 60*3*400 = 72000 bytes is 400 bytes per kind per minute, far below the raw flood of
    // 200-character whispers.
    EXPECT_LT(grown, 60u * 3 * 400) << "at most a few hundred bytes a kind a minute";
    EXPECT_EQ(h.take_sent(), "") << "nothing of it reaches the server";
}

// admit drives the limiter directly. It returns true when the line should be logged in full and
// false when it is only counted.
TEST(IgnoredLines, TheCountOfAMinuteIsSaidBeforeTheNextMinutesFirstLine) {
    Outbox out;
    IgnoredLines ignored;
    const Ticks t0 = 1000 * kTicksPerSecond;
    EXPECT_TRUE(ignored.admit(Ignored::unknown_id, t0, out));
    EXPECT_FALSE(ignored.admit(Ignored::unknown_id, t0 + kTicksPerSecond, out));
    // At the same moment, a different kind still gets its own first line in full.
    EXPECT_TRUE(ignored.admit(Ignored::nameless, t0 + kTicksPerSecond, out))
        << "each kind has its own minute";
    // A count held back is not written until its minute is over.
    EXPECT_TRUE(out.empty());
    // No tick came in between: the next line of the kind brings the count.
    EXPECT_TRUE(ignored.admit(Ignored::unknown_id, t0 + 61 * kTicksPerSecond, out));
    const Outbox::Taken said = out.take();
    ASSERT_EQ(said.entries.size(), 1u);
    EXPECT_EQ(said.entries[0].line.shown,
              "... 1 more line of an unknown event id in the last minute\n");
    // Exactly one line was held back by the limiter.
    EXPECT_EQ(ignored.lines_held_back(), 1u);
}

}  // namespace
}  // namespace channelbot::testing
