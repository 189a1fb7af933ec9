// A time sync that steps the wall clock, back or forward, while the bot
// runs: durations kept in memory follow the steady clock and are neither
// stretched nor cut; stored time stamps still follow the wall clock.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_helpers.h"

namespace channelbot::testing {
namespace {

constexpr std::int64_t kHour = 3600;

struct Step {
    const char* label;
    std::int64_t wall_seconds;
};
constexpr Step kSteps[] = {
    {"wall clock set back an hour", -kHour},
    {"wall clock set forward an hour", kHour},
    {"wall clock unchanged", 0},
};

void ticks(BotHarness& h, int n) {
    for (int i = 0; i < n; ++i) h.tick();
}

TEST(ClockStep, MeetingLastsFiveMinutesOfSteadyTime) {
    for (const Step& step : kSteps) {
        SCOPED_TRACE(step.label);
        BotHarness h;
        h.enter_home_channel();
        h.list_user("Bot", 2, "CHAT");  // in company, with ops: no rejoin
        h.add_record("Olga", Operator);
        h.list_user("Olga");
        h.line("1004 WHISPER Olga 0000 \"meeting\"");
        ASSERT_TRUE(h.parts->meeting.active());
        h.take_sent();
        const Ticks started = h.parts->meeting.started();

        h.fakes.clock.step_wall_seconds(step.wall_seconds);
        h.tick();
        EXPECT_EQ(h.take_sent(), "");  // not ended by a step forward

        // 300 seconds after the start: still on; one more and it is over.
        h.fakes.clock.steady = started + 300 * kTicksPerSecond;
        h.tick();
        EXPECT_EQ(h.take_sent(), "");
        EXPECT_TRUE(h.parts->meeting.active());  // not stretched by a step back
        h.fakes.clock.advance_seconds(1);
        h.tick();
        EXPECT_EQ(h.take_sent(), "Meeting auto-concluded after 5 minutes\r\n");
    }
}

TEST(ClockStep, TimekickCountsSteadyTimeSinceTheListing) {
    const std::string warning =
        "/m stayer Timekick warning -- rejoin or get kicked in 5 minutes\r\n";
    for (const Step& step : kSteps) {
        SCOPED_TRACE(step.label);
        BotHarness h(config_with("TIMEKICK 30\n"));
        h.enter_home_channel();
        h.list_user("Bot", 2, "CHAT");
        h.list_user("stayer");
        h.take_sent();
        const Ticks listed = h.parts->channel.find_member("stayer")->listed_at;

        h.fakes.clock.step_wall_seconds(step.wall_seconds);
        ticks(h, 1);  // counter 0: a check, and nobody has stayed long
        EXPECT_EQ(h.take_sent(), "");

        h.fakes.clock.steady = listed + (25 * 60 + 1) * kTicksPerSecond;
        ticks(h, 60);
        EXPECT_EQ(h.take_sent(), warning);

        h.fakes.clock.steady = listed + 30 * 60 * kTicksPerSecond;
        ticks(h, 60);
        EXPECT_EQ(h.take_sent(), "");  // exactly the limit is not over it
        h.fakes.clock.steady = listed + (30 * 60 + 1) * kTicksPerSecond;
        ticks(h, 60);
        EXPECT_EQ(h.take_sent(), "/kick stayer In channel 30 minutes\r\n");
    }
}

// Rejoin and the walk back count ticks, not time: a step changes neither.
TEST(ClockStep, RejoinAndWalkBackKeepTheirTickCounts) {
    for (const Step& step : kSteps) {
        SCOPED_TRACE(step.label);
        BotHarness alone;
        alone.enter_home_channel();
        alone.list_user("Bot", 0, "CHAT");
        std::vector<std::string> sent;
        for (int i = 0; i < 4; ++i) {
            alone.fakes.clock.step_wall_seconds(step.wall_seconds);
            alone.tick();
            sent.push_back(alone.take_sent());
        }
        EXPECT_EQ(sent, (std::vector<std::string>{"", "/rejoin\r\n", "", "/rejoin\r\n"}));

        BotHarness away;
        away.line("1007 CHANNEL \"Elsewhere\"");
        away.take_sent();
        for (int i = 0; i < 10; ++i) {
            away.fakes.clock.step_wall_seconds(step.wall_seconds);
            away.tick();
        }
        EXPECT_EQ(away.take_sent(), "");
        away.tick();
        EXPECT_EQ(away.take_sent(), "/join Lobby\r\n");
    }
}

// What is stored keeps following the wall clock, steps included.
TEST(ClockStep, StoredTimesFollowTheWallClock) {
    BotHarness h;
    h.enter_home_channel();
    h.add_record("carol", Guest);
    h.fakes.clock.step_wall_seconds(-kHour);
    h.line("1002 JOIN carol 0000 [CHAT]");
    EXPECT_EQ(h.parts->users().find_user("carol")->last_seen, h.fakes.clock.now);
    EXPECT_EQ(h.parts->channel.find_member("carol")->listed_at, h.fakes.clock.steady);
}

}  // namespace
}  // namespace channelbot::testing
