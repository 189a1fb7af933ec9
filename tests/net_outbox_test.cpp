// A turn's lines in the order written, and what a budget keeps of them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/outbox.h"
#include "net/pacing.h"

namespace channelbot {
namespace {

// Takes the turn out of the box. Entries with an empty wire are log-only and are marked "(log) "
// followed by their shown text.
std::vector<std::string> wires(Outbox& out) {
    std::vector<std::string> lines;
    for (const Outbox::Entry& e : out.take().entries) {
        lines.push_back(e.line.wire.empty() ? "(log) " + e.line.shown : e.line.wire);
    }
    return lines;
}

// "/whois abc\r\n" (12 bytes) costs 1800 ms, "Hi abc!\r\n" (9) 1725 ms.
TEST(Outbox, ABudgetKeepsLinesInOrderUpToTheFirstItCannotPayForAndNoneAfter) {
    // spent_ms is what the kept priced lines cost. left_out counts the priced lines dropped.
    struct Case {
        const char* label;
        std::uint64_t budget_ms;
        std::vector<std::string> kept;
        std::uint64_t spent_ms;
        std::size_t left_out;
    };
    // Costs are 1500 ms plus 25 ms per byte: 12 bytes give 1800 and 9 bytes give 1725.
    const Case cases[] = {
        {"room for all",
         10'000,
         {"(log) joined\n", "/whois abc\r\n", "/ban abc x\r\n", "Hi abc!\r\n", "/whois xyz\r\n"},
         2 * 1800 + 1725,
         0},
        {"room for one: the ban and the log line stay, the rest goes",
         2'000,
         {"(log) joined\n", "/whois abc\r\n", "/ban abc x\r\n"},
         1800,
         2},
        {"no room at all", 0, {"(log) joined\n", "/ban abc x\r\n"}, 0, 3},
    };
    for (const Case& c : cases) {
        Outbox out;
        out.note("%s\n", "before");  // written before the priced part: never touched
        // Entries before this index fall outside the priced part. keep_what_pays neither counts
        // nor drops them.
        const std::size_t from = out.size();
        out.note("joined\n");
        out.send("/whois %s\r\n", "abc");
        out.enforce("/ban %s x\r\n", "abc");
        out.tell("Hi %s!\r\n", "abc");
        out.send("/whois %s\r\n", "xyz");
        // Two whois lines and the tell give 1800 + 1800 + 1725 = 5325. The enforce line and the
        // note add nothing.
        EXPECT_EQ(out.cost_from(from), 2 * 1800u + 1725u) << c.label << ": the ban is free";
        // Priced lines are kept in order until the first one the remaining budget cannot pay. That
        // line and every priced line after it are left out, while free lines stay. With a budget
        // of 2000, the whois costs 1800 and leaves 200, so the 1725 tell and the later whois both
        // go, giving 2 left out.
        const Outbox::Priced priced = out.keep_what_pays(from, c.budget_ms);
        EXPECT_EQ(priced.spent_ms, c.spent_ms) << c.label;
        EXPECT_EQ(priced.lines_left_out, c.left_out) << c.label;
        EXPECT_EQ(priced.left_out, c.left_out > 0) << c.label;
        std::vector<std::string> expected = {"(log) before\n"};
        expected.insert(expected.end(), c.kept.begin(), c.kept.end());
        EXPECT_EQ(wires(out), expected) << c.label;
    }
}

TEST(Outbox, ANoticeWrittenAmongLinesLeftOutFollowsWhatWasKept) {
    Outbox out;
    out.tell("kept\r\n");
    out.tell("%s\r\n", std::string(200, 'x'));
    out.if_unsaved(logged_line("notice\r\n"), StoresNamed{true, false}, std::nullopt);
    (void)out.keep_what_pays(0, pause_after(logged_line("kept\r\n")));
    const Outbox::Taken turn = out.take();
    ASSERT_EQ(turn.entries.size(), 1u);
    ASSERT_EQ(turn.conditional.size(), 1u);
    // The notice records how many entries it follows. Only one entry survived, so it comes after
    // that one.
    EXPECT_EQ(turn.conditional[0].before, 1u);
}

// take hands over entries, notices and the sightings flag together. It then resets all of them, so
// a second take reports no sightings told.
TEST(Outbox, TakingEmptiesTheBoxForTheNextTurn) {
    Outbox out;
    out.note_sightings_told();
    out.tell("a\r\n");
    out.if_unsaved(logged_line("b\r\n"), StoresNamed{false, true}, std::nullopt);
    const Outbox::Taken turn = out.take();
    EXPECT_TRUE(turn.tells_sightings);
    EXPECT_EQ(turn.entries.size(), 1u);
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(out.take().tells_sightings);
}

TEST(Outbox, DroppingTakesBackLinesAndTheirNotices) {
    Outbox out;
    out.tell("a\r\n");
    const std::size_t from = out.size();
    out.tell("b\r\n");
    out.if_unsaved(logged_line("n\r\n"), StoresNamed{true, true}, std::nullopt);
    // Removes the entries from this index on, along with any conditional notice written after
    // them.
    out.drop_from(from);
    const Outbox::Taken turn = out.take();
    ASSERT_EQ(turn.entries.size(), 1u);
    EXPECT_EQ(turn.entries[0].line.wire, "a\r\n");
    EXPECT_TRUE(turn.conditional.empty());
}

}  // namespace
}  // namespace channelbot
