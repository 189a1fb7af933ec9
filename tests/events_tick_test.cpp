/*
 * Tests the bot's once-a-tick duties through BotHarness: timekick warnings and kicks, rejoins when
 * alone without operator status and how they slow down, the end of meetings, the walk back to the
 * primary channel, and autopurge of old guest records. Each test builds a harness from the default
 * configuration plus extra lines, feeds server lines and member listings, moves the fake clock or
 * ticks, then compares what take_sent drained. A check runs only when a tick counter reaches it,
 * so the number of ticks decides when a warning, kick or join can appear, and the clock decides
 * whether one is due.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "support/test_helpers.h"

namespace channelbot::testing {
namespace {

// Ticks without moving the fake clock itself; the clock moves only by the pause after each line
// the bot sends.
void ticks(BotHarness& h, int n) {
    for (int i = 0; i < n; ++i) h.tick();
}

// ---- timekick ----

constexpr std::string_view kWarning = "Timekick warning -- rejoin or get kicked in 5 minutes\r\n";

// Every line sent pauses, and the fake pause moves the clock on: listing
// times are set relative to the clock right before the tick that matters.
void listed_ago(BotHarness& h, std::string_view name, std::int64_t seconds) {
    // Moves listed_at back from the current steady clock by whole seconds, converted to Ticks: 25
    // * 60 places the member 1500 seconds back.
    h.parts->channel.find_member(name)->listed_at =
        h.fakes.clock.steady - static_cast<Ticks>(seconds) * kTicksPerSecond;
}

// With TIMEKICK 30 the warning is due past 25 minutes (five before the limit) and the kick past
// 30, both strictly more, so exactly 25 or 30 minutes sends nothing; checks run on the first tick
// and then every 60 ticks.
TEST(Tick, TimekickWarnsOnceThenKicksAtTheFirstCheckAfterTheLimit) {
    BotHarness h(config_with("TIMEKICK 30\n"));
    h.enter_home_channel();
    h.list_user("Bot", 2, "CHAT");
    h.list_user("stayer", 0);
    h.list_user("holder", 2);  // operators stay as long as they like
    // Drains the lines produced by entering and listing, so later expectations see only what the
    // ticks sent.
    h.take_sent();

    listed_ago(h, "stayer", 25 * 60);
    listed_ago(h, "holder", 99 * 60);
    ticks(h, 1);  // counter 0: a check, but 25 minutes are not more than 25
    EXPECT_EQ(h.take_sent(), "");
    // One second past 25 minutes is now due, but the next check comes only on the 60th tick from
    // here.
    listed_ago(h, "stayer", 25 * 60 + 1);
    ticks(h, 59);  // no check until the counter reaches 60
    EXPECT_EQ(h.take_sent(), "");
    ticks(h, 1);
    EXPECT_EQ(h.take_sent(), "/m stayer " + std::string(kWarning));
    // The warned flag is what keeps the next check from warning a second time.
    EXPECT_TRUE(h.parts->channel.find_member("stayer")->warned);

    listed_ago(h, "stayer", 30 * 60);
    ticks(h, 60);
    EXPECT_EQ(h.take_sent(), "");  // warned once only, and not over the limit
    listed_ago(h, "stayer", 30 * 60 + 1);
    // One second past the 30-minute limit: the kick text names the configured minutes.
    ticks(h, 60);
    EXPECT_EQ(h.take_sent(), "/kick stayer In channel 30 minutes\r\n");
    ticks(h, 60);  // still listed: kicked again at the next check
    EXPECT_EQ(h.take_sent(), "/kick stayer In channel 30 minutes\r\n");
}

// A limit under five minutes warns at the first check, and says what is
// really left; a limit of five or more says five, as it always has.
TEST(Tick, ShortTimekickWarnsAtOnceWithTheMinutesLeft) {
    // stayed_seconds is how long before the tick the member was listed. The expected minutes match
    // the seconds left rounded up: a limit of 4 listed 90 s ago leaves 240 - 90 = 150 s, shown as
    // 3; a limit of 2 listed 119 s ago leaves 1 s, shown as "1 minute", singular.
    struct Case {
        const char* label;
        const char* timekick;
        std::int64_t stayed_seconds;
        const char* warning;
    } cases[] = {
        {"3, just listed", "3", 0, "in 3 minutes"},
        {"4, listed 90 s ago", "4", 90, "in 3 minutes"},
        {"1, listed 20 s ago", "1", 20, "in 1 minute"},
        {"2, listed 119 s ago", "2", 119, "in 1 minute"},
        {"5, listed a second ago", "5", 1, "in 5 minutes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        BotHarness h(config_with(std::string("TIMEKICK ") + c.timekick + "\n"));
        h.enter_home_channel();
        h.list_user("Bot", 2, "CHAT");
        h.add_record("boss", Master);
        h.list_user("boss", 0);  // the database plays no part
        h.take_sent();
        listed_ago(h, "boss", c.stayed_seconds);
        ticks(h, 1);
        EXPECT_EQ(h.take_sent(), std::string("/m boss Timekick warning -- rejoin or get kicked ") +
                                     c.warning + "\r\n");
    }
    // With TIMEKICK 3 the first check warns, then 3 minutes and 1 second later the check 60 ticks
    // on kicks.
    BotHarness h(config_with("TIMEKICK 3\n"));
    h.enter_home_channel();
    h.list_user("Bot", 2, "CHAT");
    h.list_user("boss", 0);
    h.take_sent();
    ticks(h, 1);
    // Drops the warning sent at the first check.
    h.take_sent();
    h.fakes.clock.advance_seconds(3 * 60 + 1);
    ticks(h, 60);
    EXPECT_EQ(h.take_sent(), "/kick boss In channel 3 minutes\r\n");
}

// LEAVE then JOIN makes a fresh member entry with warned cleared and a new listing time, so 5
// minutes after the rejoin is not yet past the 5-minute warning point of a 10-minute limit.
TEST(Tick, RejoiningResetsTheTimekick) {
    BotHarness h(config_with("TIMEKICK 10\n"));
    h.enter_home_channel();
    h.list_user("Bot", 2, "CHAT");
    h.list_user("stayer", 0);
    // Six minutes is past the warning point of a 10-minute limit.
    h.fakes.clock.advance_seconds(6 * 60);
    ticks(h, 1);
    ASSERT_EQ(h.take_sent(), "/m stayer " + std::string(kWarning));
    h.line("1003 LEAVE stayer 0000");
    h.line("1002 JOIN stayer 0000 [CHAT]");
    h.take_sent();
    EXPECT_FALSE(h.parts->channel.find_member("stayer")->warned);
    h.fakes.clock.advance_seconds(5 * 60);
    ticks(h, 60);
    EXPECT_EQ(h.take_sent(), "");  // 5 minutes since the rejoin: no warning yet
}

// counter_after is the ticker's timekick counter after 61 ticks: without operator status it keeps
// counting but nothing is checked; with no limit, or outside the home channel, it stays at 0.
TEST(Tick, TimekickNeedsOpsAHomeChannelAndALimit) {
    struct Case {
        const char* label;
        const char* config;
        bool ops;
        const char* channel;
        std::uint32_t counter_after;
    } cases[] = {
        {"off", "", true, "Lobby", 0},
        {"without ops: counted, not checked", "TIMEKICK 1\n", false, "Lobby", 61},
        {"foreign channel: not counted", "TIMEKICK 1\n", true, "Elsewhere", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        BotHarness h(config_with(c.config));
        h.line(std::string("1007 CHANNEL \"") + c.channel + "\"");
        h.list_user("Bot", c.ops ? 2 : 0, "CHAT");
        h.list_user("stayer", 0);
        h.take_sent();
        // An hour is past any limit here, so any check that ran would have sent a warning or kick.
        h.fakes.clock.advance_seconds(3600);
        ticks(h, 61);
        const std::string sent = h.take_sent();
        EXPECT_EQ(sent.find("/kick"), std::string::npos) << sent;
        EXPECT_EQ(sent.find("Timekick"), std::string::npos) << sent;
        EXPECT_EQ(h.parts->ticker.timekick_ticks(), c.counter_after);
    }
}

// ---- rejoin ----

TEST(Tick, AloneWithoutOpsRejoinsEverySecondTick) {
    // Alone in the channel without operator status: "/rejoin" goes out on the second and fourth
    // ticks.
    BotHarness h;
    h.enter_home_channel();
    h.list_user("Bot", 0, "CHAT");
    std::vector<std::string> sent;
    for (int i = 0; i < 5; ++i) {
        h.tick();
        sent.push_back(h.take_sent());
    }
    EXPECT_EQ(sent, (std::vector<std::string>{"", "/rejoin\r\n", "", "/rejoin\r\n", ""}));
}

// Seconds (steady clock) at which "/rejoin" went out during `n` ticks a
// second apart.
std::vector<double> rejoin_times(BotHarness& h, int n) {
    std::vector<double> at;
    for (int i = 0; i < n; ++i) {
        // Each iteration moves the clock a second before ticking; the recorded times also include
        // the pause after a sent line.
        h.fakes.clock.advance_seconds(1);
        h.tick();
        if (h.take_sent() == "/rejoin\r\n")
            at.push_back(static_cast<double>(h.fakes.clock.steady) / kTicksPerSecond);
    }
    return at;
}

TEST(Tick, AloneForLongTheRejoinsSlowDownToOneInFiveMinutes) {
    BotHarness h;
    h.enter_home_channel();
    h.list_user("Bot", 0, "CHAT");
    const std::vector<double> at = rejoin_times(h, 3600);
    ASSERT_GE(at.size(), 20u);
    // Ten at the pace of every second tick (a tick, plus the pause after
    // the line).
    for (std::size_t i = 1; i < 10; ++i) EXPECT_LT(at[i] - at[i - 1], 4.0) << "rejoin " << i;
    // Then 4, 8, 16 ... seconds, never more than 300.
    for (std::size_t i = 10; i < at.size(); ++i) {
        // The gap before the i-th rejoin counted from zero is 4 * 2^(i - 10) seconds, capped at
        // 300: i = 10 waits 4, i = 16 waits 256, i = 17 and after wait 300. Capping the shift at
        // 16 keeps it small as i grows; the 3 seconds of slack allow for the tick and the pause.
        const double wait = std::min(4.0 * (1 << std::min<std::size_t>(i - 10, 16)), 300.0);
        const double gap = at[i] - at[i - 1];
        EXPECT_GE(gap, wait) << "rejoin " << i;
        EXPECT_LE(gap, wait + 3.0) << "rejoin " << i;
    }
    // 10 quick rejoins, 7 doubling waits from 4 to 256 seconds, then at most one per 300 seconds
    // over the hour: 10 + 7 + 12.
    EXPECT_LE(at.size(), 10u + 7u + 3600u / 300u);
    const std::string console = h.take_console();
    const std::string note =
        "Still alone without operator status after 10 rejoins; rejoining less often, at most "
        "every 5 minutes\n";
    EXPECT_NE(console.find(note), std::string::npos);
    // The first and last occurrence of the note are the same, so it was printed once.
    EXPECT_EQ(console.find(note), console.rfind(note));
}

// CHAN Hall makes Hall a configured channel, so entering it counts as a home channel. Each event
// leaves the bot alone without operator status again, and 20 one-second ticks then give 10
// rejoins, the quick pace.
TEST(Tick, TheSlowRejoinsStartOverWhenAnyoneJoinsOrTheBotGetsItsRightsOrAnotherChannel) {
    struct Case {
        const char* label;
        std::function<void(BotHarness&)> event;
    } cases[] = {
        {"someone joined (and left)",
         [](BotHarness& h) {
             h.line("1002 JOIN friend 0000 [STAR]");
             h.tick();
             h.line("1003 LEAVE friend 0000");
         }},
        {"operator status gained (and lost)",
         [](BotHarness& h) {
             h.give_bot_ops();
             h.tick();
             h.line("1009 USER Bot 0000");
         }},
        {"another home channel entered",
         [](BotHarness& h) {
             h.line("1007 CHANNEL \"Hall\"");
             h.list_user("Bot", 0, "CHAT");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        BotHarness h(config_with("CHAN Hall\n"));
        h.enter_home_channel();
        h.list_user("Bot", 0, "CHAT");
        // 200 seconds take the bot past the 10 quick rejoins into the slow ones.
        ASSERT_GE(rejoin_times(h, 200).size(), 12u);  // well into the slow rejoins
        c.event(h);
        h.take_sent();
        // At the pace of every second tick again.
        EXPECT_EQ(rejoin_times(h, 20).size(), 10u);
    }
}

// Another member in the channel, or operator status, each stop the rejoins.
TEST(Tick, NoRejoinWithCompanyOrOps) {
    BotHarness h;
    h.enter_home_channel();
    h.list_user("Bot", 0, "CHAT");
    h.list_user("friend", 0);
    ticks(h, 4);
    EXPECT_EQ(h.take_sent(), "");
    h.line("1003 LEAVE friend 0000");
    h.give_bot_ops();
    ticks(h, 4);
    EXPECT_EQ(h.take_sent(), "");
}

// ---- meeting ----

TEST(Tick, MeetingEndsAfterMoreThanFiveMinutes) {
    // 300 seconds is not over the limit and 301 is: the meeting ends only past five minutes.
    struct Case {
        const char* label;
        std::int64_t age;
        bool ended;
    } cases[] = {{"300 seconds", 300, false}, {"301 seconds", 301, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        BotHarness h;
        h.line("1007 CHANNEL \"Elsewhere\"");  // any channel will do
        h.take_sent();
        // Starts the meeting at the current steady time, so advancing the clock by age ages it
        // exactly.
        h.parts->meeting.start(h.fakes.clock.steady);
        h.fakes.clock.advance_seconds(c.age);
        h.tick();
        EXPECT_EQ(h.take_sent(), c.ended ? "Meeting auto-concluded after 5 minutes\r\n" : "");
        EXPECT_EQ(h.parts->meeting.active(), !c.ended);
    }
}

// ---- walk back to the primary channel ----

// The server puts the bot in `channel` and lists it with operator status.
void enter_with_ops(BotHarness& h, std::string_view channel) {
    h.line("1007 CHANNEL \"" + std::string(channel) + "\"");
    h.list_user("Bot", 2, "CHAT");
}

// Channel names match regardless of case ("gamma", "LOBBY"). In each configured channel 10 ticks
// send nothing and the 11th joins the channel configured before it: Gamma to Beta, Beta to Lobby;
// in Lobby nothing more is sent.
TEST(Tick, WalksBackThroughThreeChannels) {
    BotHarness h(config_with("CHAN Beta\nCHAN Gamma\n"));  // Lobby is the primary
    ASSERT_EQ(h.parts->channel.home_channel_name(), "Lobby");
    struct Step {
        const char* entered;
        const char* joined;  // at the eleventh tick there
    } steps[] = {
        {"gamma", "/join Beta\r\n"},
        {"Beta", "/join Lobby\r\n"},
        {"LOBBY", ""},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.entered);
        h.line("1007 CHANNEL \"" + std::string(step.entered) + "\"");
        EXPECT_EQ(h.take_sent(), "");  // a configured channel: no immediate join
        EXPECT_TRUE(h.parts->channel.in_home_channel());
        h.list_user("Bot", 2, "CHAT");
        ticks(h, 10);
        EXPECT_EQ(h.take_sent(), "");
        ticks(h, 1);
        EXPECT_EQ(h.take_sent(), step.joined);
    }
    ticks(h, 19);  // in the primary channel the walk is over
    EXPECT_EQ(h.take_sent(), "");
}

// After "/join Lobby" no new CHANNEL line arrives, so the bot is still in Beta and the next 11
// ticks try Lobby again.
TEST(Tick, AfterAFailedAttemptStartsFromTheChannelBeforeTheCurrentOne) {
    BotHarness h(config_with("CHAN Beta\nCHAN Gamma\n"));
    enter_with_ops(h, "Gamma");
    ticks(h, 11);
    ASSERT_EQ(h.take_sent(), "/join Beta\r\n");
    enter_with_ops(h, "Beta");
    ticks(h, 11);
    ASSERT_EQ(h.take_sent(), "/join Lobby\r\n");
    // The server kept the bot in Beta: the walk starts again from Beta.
    ticks(h, 11);
    EXPECT_EQ(h.take_sent(), "/join Lobby\r\n");
}

// An unconfigured channel gets an immediate "/join Lobby"; the walk then starts from the last CHAN
// line, Gamma, and goes backwards.
TEST(Tick, FromAnUnconfiguredChannelTheWalkStartsAtTheLastChan) {
    BotHarness h(config_with("CHAN Beta\nCHAN Gamma\n"));
    h.line("1007 CHANNEL \"Nowhere\"");
    EXPECT_EQ(h.take_sent(), "/join Lobby\r\n");
    h.list_user("Bot", 0, "CHAT");
    ticks(h, 11);
    EXPECT_EQ(h.take_sent(), "/join Gamma\r\n");
    ticks(h, 11);
    EXPECT_EQ(h.take_sent(), "/join Beta\r\n");
}

// With only Lobby configured, every 11th tick retries it: ticks 11, 22 and 33.
TEST(Tick, SingleChannelIsJoinedAgainEveryElevenTicks) {
    BotHarness h;
    h.line("1007 CHANNEL \"Void\"");
    EXPECT_EQ(h.take_sent(), "/join Lobby\r\n");
    std::vector<int> attempts;
    for (int i = 1; i <= 33; ++i) {
        h.tick();
        if (h.take_sent() == "/join Lobby\r\n") attempts.push_back(i);
    }
    EXPECT_EQ(attempts, (std::vector<int>{11, 22, 33}));
}

// Before any CHANNEL line the 11th tick already joins Lobby.
TEST(Tick, BeforeAnyChannelTheBotCountsAsOutside) {
    BotHarness h;
    ticks(h, 11);
    EXPECT_EQ(h.take_sent(), "/join Lobby\r\n");
}

// ---- autopurge ----

TEST(Tick, AutopurgeDeletesOnlyOldGuestsAndSavesOnce) {
    // Ages are measured against clock.now, not the steady clock. Only Guest records last seen more
    // than 30 days before now go: exactly 30 days stays, Regular and Banned stay at any age, and a
    // time in the future stays.
    BotHarness h(config_with("AUTOPURGE 30\n"));
    const Ticks start = h.fakes.clock.now;
    const Ticks day = 86400 * kTicksPerSecond;
    struct Row {
        const char* name;
        int status;
        Ticks last_seen;
        bool kept;
    } rows[] = {
        {"old_guest", Guest, start - 30 * day - kTicksPerSecond, false},
        {"edge_guest", Guest, start - 30 * day, true},
        {"old_regular", Regular, start - 365 * day, true},
        {"old_banned", Banned, start - 365 * day, true},
        {"older_guest", Guest, start - 400 * day, false},
        {"future_guest", Guest, start + day, true},
    };
    for (const Row& r : rows)
        h.parts->users().set_last_seen(h.add_record(r.name, r.status), r.last_seen);

    // The tick deletes; on_pass_end writes the file, once for both deleted records.
    h.tick();
    h.bot->on_pass_end();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(h.parts->users().find_user(r.name) != nullptr, r.kept);
    }
    EXPECT_EQ(database_saves(h), 1);
    expect_database_current(h);

    // With nothing deleted, the pass end writes nothing.
    h.tick();  // nothing left to purge: no save
    h.bot->on_pass_end();
    EXPECT_EQ(database_saves(h), 1);
}

TEST(Tick, AutopurgeOffKeepsEverything) {
    BotHarness h;
    h.parts->users().set_last_seen(h.add_record("ancient", Guest), 0);
    h.parts->store.count_as_stored();  // as if the file held it so
    // Without AUTOPURGE even a record last seen at time 0 survives, and nothing is written.
    h.tick();
    EXPECT_NE(h.parts->users().find_user("ancient"), nullptr);
    EXPECT_EQ(database_saves(h), 0);
}

}  // namespace
}  // namespace channelbot::testing
