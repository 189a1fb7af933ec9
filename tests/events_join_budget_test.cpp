// What a join makes the bot say (the greeting, the whois question, the
// botmail) is paid for by the joiner, as their commands' answers are: a user
// below Regular who leaves and joins again and again holds the bot's output
// for no more than the budget, while bans and kicks always go out.

#include <gtest/gtest.h>

#include <numeric>
#include <string>

#include "net/output_budget.h"
#include "net/pacing.h"
#include "support/roster.h"
#include "support/test_helpers.h"
#include "support/text_count.h"

namespace channelbot::testing {
namespace {

std::uint64_t paused_ms(BotHarness& h) {
    const std::uint64_t total = std::accumulate(h.fakes.sleeper.pauses.begin(),
                                                h.fakes.sleeper.pauses.end(), std::uint64_t{0});
    h.fakes.sleeper.pauses.clear();
    return total;
}

// Leaves and joins again once a second for `seconds`, under `name_of(i)`;
// returns the pacing it cost.
template <class NameOf>
std::uint64_t rejoin_loop(BotHarness& h, int seconds, NameOf name_of) {
    std::uint64_t paused = 0;
    for (int i = 0; i < seconds; ++i) {
        const std::string name = name_of(i);
        h.line("1003 LEAVE " + name + " 0000");
        h.line("1002 JOIN " + name + " 0000 [STAR]");
        paused += paused_ms(h);
        h.fakes.clock.advance_seconds(1);
    }
    return paused;
}

TEST(JoinBudget, AGuestRejoiningForTwoMinutesHoldsTheOutputForNoMoreThanTheBudget) {
    Roster ch({present("Mark", Master), known("Gina", Guest)},
              config_with("GUESTMSG Hello %name, welcome back\n"));
    BotHarness& h = ch.h;
    const std::uint64_t paused = rejoin_loop(h, 120, [](int) { return std::string("Gina"); });
    EXPECT_LE(paused, kOutputBudgetMs);
    EXPECT_GT(paused, kOutputBudgetMs - longest_line_pause_ms()) << "the budget is spent";
    const std::string console = h.take_console();
    EXPECT_EQ(count_of(console,
                       "***** Gina has used up the output budget; what their joins would "
                       "make the bot say is left out for a while\n"),
              1u)
        << "said once a window";
    EXPECT_EQ(count_of(console, "Gina joined using Starcraft\n"), 120u) << "every join is seen";
    // A Master asking meanwhile is answered at once.
    h.take_sent();
    EXPECT_EQ(whisper(h, "Mark", "seen Gina").rfind("/m Mark Gina joined, left or talked", 0), 0u);
    // The window passes: the greeting comes again.
    h.fakes.clock.advance_seconds(300);
    h.line("1003 LEAVE Gina 0000");
    h.line("1002 JOIN Gina 0000 [STAR]");
    EXPECT_EQ(h.take_sent(), "Hello Gina, welcome back\r\n/whois Gina\r\n");
}

TEST(JoinBudget, ANewNickAtEveryJoinDrawsOnOneBudgetForAllNewNames) {
    Roster ch({present("Mark", Master)}, config_with("TGREET Welcome %name\n"));
    BotHarness& h = ch.h;
    const std::uint64_t paused = rejoin_loop(h, 120, [](int i) { return "g" + std::to_string(i); });
    EXPECT_LE(paused, kOutputBudgetMs);
    EXPECT_EQ(count_of(h.take_console(), "***** New names have used up their output budget"), 1u);
    EXPECT_EQ(h.parts->users().size(), 121u) << "every new name is recorded all the same";
}

TEST(JoinBudget, BansAndKicksGoOutWhateverTheBudgetSays) {
    Roster ch({present("Mark", Master), known("spammer", Guest)},
              config_with("TAGBAN spam\nGUESTMSG Hello %name\n"));
    BotHarness& h = ch.h;
    ch.ops();
    for (int i = 0; i < 60; ++i) {
        h.line("1002 JOIN spammer 0000 [STAR]");
        EXPECT_NE(h.take_sent().find("/ban spammer spam is tagbanned: spammer\r\n"),
                  std::string::npos)
            << "join " << i;
        h.line("1003 LEAVE spammer 0000");
    }
}

TEST(JoinBudget, AUserFromRegularUpIsNotCharged) {
    Roster ch({known("Rita", Regular)}, config_with("REGULARMSG Hi %name\n"));
    BotHarness& h = ch.h;
    (void)rejoin_loop(h, 60, [](int) { return std::string("Rita"); });
    h.take_sent();
    h.line("1003 LEAVE Rita 0000");
    h.line("1002 JOIN Rita 0000 [STAR]");
    EXPECT_EQ(h.take_sent(), "Hi Rita\r\n/whois Rita\r\n");
}

TEST(JoinBudget, ARejoinSoonAfterAWhoisReplyAsksNothing) {
    Roster ch({known("Gina", Guest)});
    BotHarness& h = ch.h;
    h.line("1002 JOIN Gina 0000 [STAR]");
    EXPECT_EQ(h.take_sent(), "/whois Gina\r\n");
    h.line("1018 INFO \"Gina is logged on from account #5\"");
    h.line("1003 LEAVE Gina 0000");
    h.fakes.clock.advance_seconds(120);
    h.line("1002 JOIN Gina 0000 [STAR]");
    EXPECT_EQ(h.take_sent(), "") << "the server told the account two minutes ago";
    // Another nick of no record, or a long while later: asked again.
    h.line("1003 LEAVE Gina 0000");
    h.fakes.clock.advance_seconds(300);
    h.line("1002 JOIN Gina 0000 [STAR]");
    EXPECT_EQ(h.take_sent(), "/whois Gina\r\n");
}

TEST(JoinBudget, BotmailTheBudgetCannotPayForWaitsForALaterSighting) {
    Roster ch({known("Gina", Guest), known("Rita", Regular)});
    BotHarness& h = ch.h;
    // Gina's budget is spent by joins without mail.
    (void)rejoin_loop(h, 60, [](int) { return std::string("Gina"); });
    h.parts->mail.queue("Rita", "Gina", "see you at eight");
    h.line("1003 LEAVE Gina 0000");
    h.line("1002 JOIN Gina 0000 [STAR]");
    h.line("1003 LEAVE Gina 0000");
    EXPECT_EQ(h.take_sent().find("Botmail"), std::string::npos);
    h.parts->mail.confirm_delivery();
    ASSERT_EQ(h.parts->mail.items().size(), 1u) << "not handed over, so not lost";
    h.fakes.clock.advance_seconds(300);
    h.line("1002 JOIN Gina 0000 [STAR]");
    EXPECT_NE(h.take_sent().find("/m Gina Botmail from Rita: see you at eight\r\n"),
              std::string::npos);
}

}  // namespace
}  // namespace channelbot::testing
