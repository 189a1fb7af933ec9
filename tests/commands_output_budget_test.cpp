// A user below Regular may keep the bot's output (its pacing pauses) busy
// for at most 30 s in any 5 minutes; past that the user's commands get no
// answer, logged once per window, and a long answer stops at the line that
// would exceed the budget.

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "net/output_budget.h"
#include "support/roster.h"
#include "support/test_helpers.h"
#include "support/text_count.h"

namespace channelbot::testing {
namespace {

constexpr std::string_view kOverBudget =
    "***** Gina has used up the output budget; commands ignored for a while\n";

std::uint64_t paused_ms(BotHarness& h) {
    std::uint64_t total = std::accumulate(h.fakes.sleeper.pauses.begin(),
                                          h.fakes.sleeper.pauses.end(), std::uint64_t{0});
    h.fakes.sleeper.pauses.clear();
    return total;
}

// `regulars` Regular records ("reg1000" and on), and the guests Gina and
// Hank present.
std::vector<RosterEntry> people(int regulars) {
    std::vector<RosterEntry> out;
    for (int i = 0; i < regulars; ++i)
        out.push_back(known("reg" + std::to_string(1000 + i), Regular));
    out.push_back(present("Gina", Guest));
    out.push_back(present("Hank", Guest));
    return out;
}

TEST(OutputBudget, AGuestsListStopsAtTheLineThatWouldExceedTheBudget) {
    for (const char* form : {"!regulars", "regulars"}) {
        SCOPED_TRACE(form);
        Roster ch(people(200));
        const bool spoken = form[0] == '!';
        const std::string sent = spoken ? talk(ch.h, "Gina", form) : whisper(ch.h, "Gina", form);
        const std::uint64_t paused = paused_ms(ch.h);
        EXPECT_LE(paused, kOutputBudgetMs);
        // Each further line of ten names ("reg1189" and so on) costs 1500 ms
        // and 25 ms a byte: the list stops where the next would not fit.
        const std::size_t next_line_bytes = 10 * 8 + 2 + (spoken ? 0 : 8);
        EXPECT_GT(paused + 1500 + 25 * next_line_bytes, kOutputBudgetMs);
        EXPECT_LT(count_of(sent, "\r\n"), 20u) << sent;
        EXPECT_EQ(sent.substr(sent.size() - 2), "\r\n");
        EXPECT_EQ(count_of(ch.h.take_console(), kOverBudget), 1u);

        // What is left pays for a short answer or two; then nothing more for
        // Gina, known command or not, and no new log line.
        while (!talk(ch.h, "Gina", "!nosuch").empty()) {
        }
        EXPECT_LE(paused + paused_ms(ch.h), kOutputBudgetMs);
        ch.h.take_console();
        for (const char* again : {"!about", "!seen Hank", "!nosuch", "!help"}) {
            EXPECT_EQ(talk(ch.h, "Gina", again), "") << again;
        }
        EXPECT_EQ(whisper(ch.h, "Gina", "who"), "");
        EXPECT_EQ(whisper(ch.h, "Gina", "nosuch"), "");
        EXPECT_EQ(count_of(ch.h.take_console(), kOverBudget), 0u);

        // Another user has a budget of their own.
        EXPECT_EQ(whisper(ch.h, "Hank", "who"), "/m Hank I see: Hank Gina\r\n");
    }
}

TEST(OutputBudget, TheWindowClears) {
    Roster ch(people(200));
    talk(ch.h, "Gina", "!regulars");
    ch.h.take_console();
    ch.h.fakes.clock.advance_seconds(200);
    EXPECT_EQ(talk(ch.h, "Gina", "!nosuch"), "");
    // A new window: refused and logged once again.
    ch.h.fakes.clock.advance_seconds(kOutputBudgetWindowSeconds);
    EXPECT_NE(talk(ch.h, "Gina", "!regulars"), "");
    EXPECT_EQ(talk(ch.h, "Gina", "!nosuch"), "");
    EXPECT_EQ(count_of(ch.h.take_console(), kOverBudget), 1u);
}

TEST(OutputBudget, ShortAnswersAddUpToTheBudget) {
    struct Case {
        const char* label;
        bool spoken;
        const char* text;
    };
    const Case cases[] = {
        {"spoken unknown command", true, "!nosuch"},
        {"spoken about", true, "!about"},
        {"whispered about", false, "about"},
        {"whispered known command", false, "who"},
    };
    for (const Case& c : cases) {
        Roster ch(people(0));
        std::uint64_t total = 0;
        int answered = 0;
        for (int i = 0; i < 60; ++i) {
            const std::string sent =
                c.spoken ? talk(ch.h, "Gina", c.text) : whisper(ch.h, "Gina", c.text);
            if (!sent.empty()) ++answered;
            total += paused_ms(ch.h);
        }
        EXPECT_LE(total, kOutputBudgetMs) << c.label;
        EXPECT_GT(total + 7900, kOutputBudgetMs) << c.label;
        EXPECT_GT(answered, 1) << c.label;
        EXPECT_EQ(count_of(ch.h.take_console(), kOverBudget), 1u) << c.label;
    }
}

TEST(OutputBudget, RegularsAndAboveAreNotLimited) {
    Roster ch(people(200));
    ch.h.parts->users().set_status(*ch.h.parts->users().find_user("Gina"), Regular);
    const std::string sent = talk(ch.h, "Gina", "!regulars");
    // 200 regulars and Gina herself: 21 lines.
    EXPECT_EQ(count_of(sent, "\r\n"), 21u);
    EXPECT_GT(paused_ms(ch.h), kOutputBudgetMs);
    EXPECT_EQ(count_of(ch.h.take_console(), "output budget"), 0u);
}

TEST(OutputBudget, TheRepeatLimiterStillWorksWithinTheBudget) {
    Roster ch(people(0));
    const std::string unrecognised =
        "/m Gina Unrecognized command.  Whisper 'help' to me for a list of commands\r\n";
    EXPECT_EQ(whisper(ch.h, "Gina", "x"), unrecognised);
    EXPECT_EQ(whisper(ch.h, "Gina", "x"), unrecognised);
    EXPECT_EQ(whisper(ch.h, "Gina", "x"), unrecognised);
    EXPECT_EQ(whisper(ch.h, "Gina", "x"), "");
    // Another sender resets it.
    EXPECT_NE(whisper(ch.h, "Hank", "x"), "");
    EXPECT_EQ(whisper(ch.h, "Gina", "x"), unrecognised);
}

TEST(OutputBudget, SlidingWindow) {
    struct Step {
        std::int64_t at_seconds;
        std::uint32_t charge_ms;
        std::uint64_t remaining_after;
    };
    struct Case {
        const char* label;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"fresh user", {{0, 0, 30000}}},
        {"charges add up", {{0, 10000, 20000}, {10, 15000, 5000}, {20, 5000, 0}}},
        {"old charges leave the window",
         {{0, 20000, 10000}, {100, 10000, 0}, {299, 0, 0}, {300, 0, 20000}, {400, 0, 30000}}},
        {"no instant of any five minutes holds more",
         {{0, 15000, 15000}, {200, 15000, 0}, {350, 0, 15000}, {499, 0, 15000}, {500, 0, 30000}}},
        {"more than the budget leaves nothing", {{0, 40000, 0}, {299, 0, 0}}},
    };
    for (const Case& c : cases) {
        OutputBudget budget;
        for (const Step& s : c.steps) {
            const Ticks at = kTestEpoch + static_cast<Ticks>(s.at_seconds) * kTicksPerSecond;
            budget.settle("Gina", at, s.charge_ms, false);
            EXPECT_EQ(budget.remaining_ms("GINA", at), s.remaining_after)
                << c.label << " at " << s.at_seconds;
        }
    }
}

TEST(OutputBudget, RefusalsAreReportedOncePerWindowAndIdleUsersForgotten) {
    OutputBudget budget;
    const Ticks t0 = kTestEpoch;
    EXPECT_TRUE(budget.settle("Gina", t0, 0, true));
    EXPECT_FALSE(budget.settle("gina", t0 + 299 * kTicksPerSecond, 0, true));
    EXPECT_TRUE(budget.settle("Gina", t0 + 300 * kTicksPerSecond, 0, true));
    for (int i = 0; i < 100; ++i) budget.settle("user" + std::to_string(i), t0, 1500, false);
    EXPECT_GE(budget.users_tracked(), 100u);
    (void)budget.remaining_ms("Hank", t0 + 1000 * kTicksPerSecond);
    EXPECT_LE(budget.users_tracked(), 1u);
}

TEST(OutputBudget, AClockSetBackDoesNotHoldAUserOut) {
    OutputBudget budget;
    const Ticks later = kTestEpoch + 3600 * kTicksPerSecond;
    budget.settle("Gina", later, 30000, false);
    EXPECT_EQ(budget.remaining_ms("Gina", kTestEpoch), 0u);
    EXPECT_EQ(budget.remaining_ms("Gina", kTestEpoch + 300 * kTicksPerSecond), 30000u);
}

// A custom command whose answer is said in lines of the given sizes (each
// counted with its CR LF); a line of n bytes costs 1500 ms and 25 ms a byte.
std::string command_of_lines(std::string_view word, std::initializer_list<std::size_t> sizes) {
    std::string line = "COMMAND " + std::string(word);
    char letter = 'a';
    for (std::size_t size : sizes) line += " {" + std::string(size - 2, letter++) + "}";
    return line + "\n";
}

constexpr std::uint64_t cost_of(std::size_t bytes) { return 1500 + 25 * bytes; }

TEST(OutputBudget, ALineThatExactlyFitsWhatIsLeftIsSent) {
    // Four lines of 240 bytes cost 7500 ms each: 30 s exactly.
    static_assert(4 * cost_of(240) == kOutputBudgetMs);
    Roster ch(people(0), config_with(command_of_lines("four", {240, 240, 240, 240, 240})));
    const std::string sent = talk(ch.h, "Gina", "!four");
    EXPECT_EQ(count_of(sent, "\r\n"), 4u) << sent;
    EXPECT_EQ(paused_ms(ch.h), kOutputBudgetMs);
}

// A Guest whose budget no longer pays for a line of any length (the most a
// first line may cost) is not served at all: a command whose answer would
// not go out must change nothing either.
TEST(OutputBudget, ACommandWhoseAnswerCannotBePaidForChangesNothing) {
    // 29 s used: 1 s left, less than any answer costs.
    static_assert(3 * cost_of(240) + cost_of(200) == kOutputBudgetMs - 1000);
    struct Case {
        const char* label;
        const char* whisper;
    } cases[] = {
        {"a botmail", "mail Hank see you"},
        {"a main nick", "iam nina_old"},
        {"a disowned nick", "notmynick nina_old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Roster ch(people(0), config_with(command_of_lines("most", {240, 240, 240, 200})));
        ch.h.add_record("Nina", Guest, {"nina_old"});
        ch.h.list_user("Nina");
        ch.h.bot->on_pass_end();
        talk(ch.h, "Nina", "!most");
        ch.h.bot->on_pass_end();
        const std::string database = ch.h.database_file();
        const std::uint64_t records = ch.h.parts->users().changes();
        ch.h.take_console();

        EXPECT_EQ(whisper(ch.h, "Nina", c.whisper), "");
        EXPECT_TRUE(ch.h.parts->mail.items().empty());
        EXPECT_EQ(ch.h.parts->users().changes(), records);
        EXPECT_EQ(ch.h.database_file(), database);
        EXPECT_EQ(
            count_of(ch.h.take_console(),
                     "***** Nina has used up the output budget; commands ignored for a while\n"),
            1u);
    }
}

// A Guest's botmail is paid for when it is queued: what its delivery will
// cost (two whispers) with the answer, from the sender's budget. Mail cannot
// make the bot say more than its senders could have made it say.
TEST(OutputBudget, AGuestPaysForTheDeliveryOfTheirBotmailWhenQueuingIt) {
    Roster ch(people(0));
    // "/m Hank Botmail from Gina: hi" and "/m Hank Botmail sent 9999 wk, 6 d
    // ago" (the longest age) with their CR LF, and the answer.
    const std::uint64_t delivery = cost_of(31) + cost_of(39);
    const std::uint64_t answer = cost_of(37);
    std::size_t queued = 0;
    for (int i = 0; i < 6; ++i) {
        if (whisper(ch.h, "Gina", "mail Hank hi") == "/m Gina Botmail queued for delivery\r\n")
            ++queued;
    }
    // Three are paid for; the fourth would leave less than a line's worth.
    static_assert(3 * (cost_of(31) + cost_of(39) + cost_of(37)) + cost_of(31) + cost_of(39) +
                      cost_of(256) >
                  kOutputBudgetMs);
    EXPECT_EQ(queued, 3u);
    EXPECT_EQ(ch.h.parts->mail.items().size(), 3u);
    EXPECT_EQ(paused_ms(ch.h), 3 * answer);
    EXPECT_EQ(count_of(ch.h.take_console(), kOverBudget), 1u);

    // Delivered at Hank's next join: no more than Gina paid for, beside the
    // join's own question to the server ("/whois Hank").
    ch.h.line("1003 LEAVE Hank 0000");
    ch.h.take_sent();
    paused_ms(ch.h);
    ch.h.line("1002 JOIN Hank 0000 [STAR]");
    EXPECT_EQ(count_of(ch.h.take_sent(), "Botmail from Gina: hi"), 3u);
    EXPECT_LE(paused_ms(ch.h), 3 * delivery + cost_of(13));
}

TEST(OutputBudget, AGuestMayNotMailThemselves) {
    Roster ch(people(0));
    ch.h.parts->users().move_nick(*ch.h.parts->users().find_user("Hank"),
                                  *ch.h.parts->users().find_user("Gina"), "Hank");
    for (const char* to : {"Gina", "GINA", "Hank"}) {
        SCOPED_TRACE(to);
        EXPECT_EQ(whisper(ch.h, "Gina", std::string("mail ") + to + " me again"),
                  "/m Gina Guests can't send botmail to themselves\r\n");
    }
    EXPECT_TRUE(ch.h.parts->mail.items().empty());
    // A Regular may leave themselves a note.
    ch.h.add_record("Rita", Regular);
    ch.h.list_user("Rita");
    EXPECT_EQ(whisper(ch.h, "Rita", "mail Rita buy milk"),
              "/m Rita Botmail queued for delivery\r\n");
}

TEST(OutputBudget, AllNicksOfARecordShareOneBudget) {
    Roster ch(people(200));
    ch.h.add_record("Nina", Guest, {"Nina2", "Nina3"});
    for (const char* nick : {"Nina", "Nina2", "Nina3"}) ch.h.list_user(nick);
    ch.h.take_sent();
    talk(ch.h, "Nina", "!regulars");
    EXPECT_EQ(talk(ch.h, "Nina2", "!regulars"), "");
    EXPECT_EQ(whisper(ch.h, "Nina3", "who"), "");
    // Another record has its own, and so has each name without a record.
    EXPECT_NE(whisper(ch.h, "Hank", "who"), "");
    EXPECT_NE(talk(ch.h, "stranger", "!regulars"), "");
    EXPECT_NE(talk(ch.h, "stranger2", "!about"), "");
}

TEST(OutputBudget, TheWindowRunsOnTheSteadyClock) {
    Roster ch(people(200));
    talk(ch.h, "Gina", "!regulars");
    // The wall clock jumps forward past the window: no budget comes back.
    ch.h.fakes.clock.step_wall_seconds(2 * kOutputBudgetWindowSeconds);
    EXPECT_EQ(talk(ch.h, "Gina", "!about"), "");
    // Nor is it held for longer when the wall clock jumps back.
    ch.h.fakes.clock.step_wall_seconds(-4 * kOutputBudgetWindowSeconds);
    ch.h.fakes.clock.advance_seconds(kOutputBudgetWindowSeconds);
    EXPECT_NE(talk(ch.h, "Gina", "!about"), "");
}

TEST(OutputBudget, TheSweepOfIdleUsersKeepsARefusalAlreadyLogged) {
    OutputBudget budget;
    const Ticks t0 = kTestEpoch;
    (void)budget.remaining_ms("Hank", t0);  // the first sweep
    EXPECT_TRUE(budget.settle("Gina", t0 + 10 * kTicksPerSecond, 0, true));
    // The next sweep comes a window later, while Gina's refusal is still in
    // its own window.
    (void)budget.remaining_ms("Hank", t0 + 300 * kTicksPerSecond);
    EXPECT_FALSE(budget.settle("Gina", t0 + 305 * kTicksPerSecond, 0, true));
    EXPECT_TRUE(budget.settle("Gina", t0 + 310 * kTicksPerSecond, 0, true));
}

}  // namespace
}  // namespace channelbot::testing
