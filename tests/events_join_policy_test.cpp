/*
 * Checks what a join to the home channel makes the bot send and log: product bars, meeting kicks,
 * tag bans, status greetings, designation, whois questions and waiting botmail. Most cases go
 * through run_join_cases. It builds a harness from kJoinConfig plus the case's own lines, lists
 * the bot with or without ops, runs the case's setup, clears output, sends one join line and
 * compares everything sent and logged. It then checks the joiner's record: its status, a last-seen
 * time inside the join, its place at the front of the records, and exactly one database save.
 * Further tests cover nick letter case, joins outside the home channel, botmail, and the greetings
 * that follow a whois reply.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "net/event_parser.h"
#include "support/test_helpers.h"

namespace channelbot::testing {
namespace {

// The tag [XY] and the greeting for each status are shared by every case, which adds its own lines
// after them.
constexpr std::string_view kJoinConfig =
    "TGREET Welcome newcomer %name\n"
    "GUESTMSG Hello %name\n"
    "REGULARMSG Welcome back %name\n"
    "MASTERMSG Hail %name\n"
    "TAGBAN [XY]\n";

// sent is the exact server output of the join. console is its whole log, in which lines sent to
// the server appear too.
struct JoinCase {
    const char* label;
    std::string extra_config;
    std::function<void(BotHarness&)> setup;  // records, members, meeting...
    bool bot_has_ops;
    std::string line;
    std::string sent;
    std::string console;  // whole console output of the join
    // This is checked even when the join bans, so a ban by the product bar or a tag leaves the
    // record's status unchanged.
    int new_status;       // status of the joiner's record afterwards
};

void run_join_cases(const std::vector<JoinCase>& cases) {
    for (const JoinCase& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh harness for each case, so records, members and saves start clean.
        BotHarness h(config_with(std::string(kJoinConfig) + c.extra_config));
        h.enter_home_channel();
        h.list_user("Bot", c.bot_has_ops ? 2 : 0, "CHAT");
        if (c.setup) c.setup(h);
        h.take_sent();
        h.take_console();
        // The save count is taken after setup, so only saves made by the join are counted.
        const int saves = database_saves(h);
        // The 30 seconds make a last_seen set by the join differ from any time set during setup.
        h.fakes.clock.advance_seconds(30);
        const Ticks joined_at = h.fakes.clock.now;

        h.line(c.line);
        EXPECT_EQ(h.take_sent(), c.sent);
        EXPECT_EQ(h.take_console(), c.console);

        // The line is parsed as the bot parses it, and the record is then found under the server's
        // name. That name may be an older nick of a record, as with bob under Robert.
        const std::string name = std::get<event::Join>(parse_event_line(c.line)).name;
        const UserRecord* r = h.parts->users().find_user(name);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->status, c.new_status);
        // Seen during the join (the pauses after lines sent move the clock on).
        EXPECT_GE(r->last_seen, joined_at);
        EXPECT_LE(r->last_seen, h.fakes.clock.now);
        // The joiner's record is moved to the front of the records.
        EXPECT_EQ(&h.parts->users().records().front(), r);
        EXPECT_EQ(database_saves(h), saves + 1);
        expect_database_current(h);
    }
}

void add(BotHarness& h, std::string_view name, int status) { h.add_record(name, status); }

TEST(JoinPolicy, ProductBarComesFirst) {
    // These cases put the product bar ahead of everything else: a barred client is banned before
    // the meeting kick, the whois question and TGREET. Without ops it is still not greeted, and a
    // Regular is not barred at all.
    run_join_cases({
        {"Guest with a barred CHAT client: no whois, no TGREET", "BANCHAT\n",
         [](BotHarness& h) { add(h, "chatter", Guest); }, true, "1002 JOIN chatter 0000 [CHAT]",
         "/ban chatter No chat users allowed!!\r\n",
         "chatter joined using chat\n"
         "/ban chatter No chat users allowed!!\r\n"
         "****** Banned chatter ******\n",
         Guest},
        {"new user with a barred CHAT client: no TGREET", "BANCHAT\n", nullptr, true,
         "1002 JOIN chatter 0000 [CHAT]", "/ban chatter No chat users allowed!!\r\n",
         "chatter joined using chat\n"
         "/ban chatter No chat users allowed!!\r\n"
         "****** Banned chatter ******\n",
         Guest},
        {"new user with an unknown client: banned, whois sent, no TGREET", "BANUNKNOWNPRODUCT\n",
         nullptr, true, "1002 JOIN odd 0000 [W3XP]",
         "/ban odd No unknown client users allowed!!\r\n/whois odd\r\n",
         "odd joined using unknown client\n"
         "/ban odd No unknown client users allowed!!\r\n"
         "****** Banned odd ******\n"
         "/whois odd\r\n",
         Guest},
        {"Banned record with a barred client gets the product message", "BANCHAT\n",
         [](BotHarness& h) { add(h, "villain", Banned); }, true, "1002 JOIN villain 0000 [CHAT]",
         "/ban villain No chat users allowed!!\r\n",
         "villain joined using chat\n"
         "/ban villain No chat users allowed!!\r\n"
         "****** Banned villain ******\n",
         Banned},
        {"the bar wins over the meeting kick", "BANCHAT\n",
         [](BotHarness& h) { h.parts->meeting.start(h.fakes.clock.steady); }, true,
         "1002 JOIN chatter 0000 [CHAT]", "/ban chatter No chat users allowed!!\r\n",
         "chatter joined using chat\n"
         "/ban chatter No chat users allowed!!\r\n"
         "****** Banned chatter ******\n",
         Guest},
        {"without ops: no ban, but still no TGREET", "BANCHAT\n", nullptr, false,
         "1002 JOIN chatter 0000 [CHAT]", "", "chatter joined using chat\n", Guest},
        {"Regular with a barred client passes on to the greeting", "BANCHAT\n",
         [](BotHarness& h) { add(h, "reg", Regular); }, true, "1002 JOIN reg 0000 [CHAT]",
         "Welcome back reg\r\n/designate reg\r\n",
         "reg joined using chat\n"
         "Welcome back reg\r\n"
         "/designate reg\r\n",
         Regular},
    });
}

// A meeting in progress, and a record for `name` unless `status` is -1.
std::function<void(BotHarness&)> meeting(int status, std::string name = "") {
    // The lambda keeps its own copies of status and name. It starts the meeting at the current
    // steady time before adding any record.
    return [status, name](BotHarness& h) {
        h.parts->meeting.start(h.fakes.clock.steady);
        if (status >= 0) add(h, name, status);
    };
}

TEST(JoinPolicy, MeetingKicksUsersBelowOperator) {
    // During a meeting, a joiner below Operator is kicked and gets no status greeting or
    // designation. A tagged user is kicked rather than tag banned, and a new user still gets
    // TGREET. Without ops nobody is kicked.
    run_join_cases({
        {"new user: kicked, asked for, TGREET still sent", "", meeting(-1), true,
         "1002 JOIN newbie 0000 [STAR]",
         "/kick newbie A private meeting is in progress\r\n/whois newbie\r\n"
         "Welcome newcomer newbie\r\n",
         "newbie joined using Starcraft\n"
         "/kick newbie A private meeting is in progress\r\n"
         "/whois newbie\r\n"
         "Welcome newcomer newbie\r\n",
         Guest},
        {"Regular: kicked, not greeted, not designated", "", meeting(Regular, "reg"), true,
         "1002 JOIN reg 0000 [STAR]",
         "/kick reg A private meeting is in progress\r\n/whois reg\r\n",
         "reg joined using Starcraft\n"
         "/kick reg A private meeting is in progress\r\n"
         "/whois reg\r\n",
         Regular},
        {"tagged user is kicked, not tag banned", "", meeting(-1), true,
         "1002 JOIN a[xy] 0000 [CHAT]",
         "/kick a[xy] A private meeting is in progress\r\nWelcome newcomer a[xy]\r\n",
         "a[xy] joined using chat\n"
         "/kick a[xy] A private meeting is in progress\r\n"
         "Welcome newcomer a[xy]\r\n",
         Guest},
        {"Master: greeted and designated", "", meeting(Master, "boss"), true,
         "1002 JOIN boss 0000 [STAR]", "Hail boss\r\n/designate boss\r\n/whois boss\r\n",
         "boss joined using Starcraft\n"
         "Hail boss\r\n"
         "/designate boss\r\n"
         "/whois boss\r\n",
         Master},
        {"without ops nobody is kicked", "", meeting(-1), false, "1002 JOIN newbie 0000 [STAR]",
         "/whois newbie\r\nWelcome newcomer newbie\r\n",
         "newbie joined using Starcraft\n"
         "/whois newbie\r\n"
         "Welcome newcomer newbie\r\n",
         Guest},
    });
}

TEST(JoinPolicy, TagBanGreetingAndClients) {
    // Tags match in any letter case and in older nicks. A Banned record is banned only with ops. A
    // DSHR client draws no greeting, designation or whois. A nick other than the record's main
    // nick prefixes the greeting with "[nick]".
    run_join_cases({
        {"tag ban of a new user; TGREET still sent", "", nullptr, true,
         "1002 JOIN ab[xy]cd 0000 [STAR]",
         "/ban ab[xy]cd [XY] is tagbanned: ab[xy]cd\r\n/whois ab[xy]cd\r\n"
         "Welcome newcomer ab[xy]cd\r\n",
         "ab[xy]cd joined using Starcraft\n"
         "/ban ab[xy]cd [XY] is tagbanned: ab[xy]cd\r\n"
         "****** Banned ab[xy]cd ******\n"
         "/whois ab[xy]cd\r\n"
         "Welcome newcomer ab[xy]cd\r\n",
         Guest},
        {"tag found in an older nick of a Guest", "",
         [](BotHarness& h) { h.add_record("clean", Guest, {"old[xy]"}); }, true,
         "1002 JOIN clean 0000 [SEXP]", "/ban clean [XY] is tagbanned: old[xy]\r\n/whois clean\r\n",
         "clean joined using Brood War\n"
         "/ban clean [XY] is tagbanned: old[xy]\r\n"
         "****** Banned clean ******\n"
         "/whois clean\r\n",
         Guest},
        {"Banned record: status ban through greet_or_ban", "",
         [](BotHarness& h) { add(h, "villain", Banned); }, true, "1002 JOIN villain 0000 [STAR]",
         "/ban villain An operator banned villain: You are banned\r\n/whois villain\r\n",
         "villain joined using Starcraft\n"
         "/ban villain An operator banned villain: You are banned\r\n"
         "****** Banned villain ******\n"
         "/whois villain\r\n",
         Banned},
        {"Banned record without ops is let in", "",
         [](BotHarness& h) { add(h, "villain", Banned); }, false, "1002 JOIN villain 0000 [STAR]",
         "/whois villain\r\n", "villain joined using Starcraft\n/whois villain\r\n", Banned},
        {"Banned record with DSHR and the bar clear: nothing at all", "",
         [](BotHarness& h) { add(h, "villain", Banned); }, true, "1002 JOIN villain 0000 [DSHR]",
         "", "villain joined using Diablo demo\n", Banned},
        {"Regular with DSHR: no greeting, designation or whois", "",
         [](BotHarness& h) { add(h, "reg", Regular); }, true, "1002 JOIN reg 0000 [DSHR]", "",
         "reg joined using Diablo demo\n", Regular},
        {"Guest greeted, no designation", "", [](BotHarness& h) { add(h, "gus", Guest); }, true,
         "1002 JOIN gus 0000 [CHAT]", "Hello gus\r\n", "gus joined using chat\nHello gus\r\n",
         Guest},
        {"greeting under another nick is prefixed", "",
         [](BotHarness& h) { h.add_record("Robert", Regular, {"bob"}); }, false,
         "1002 JOIN bob 0000 [CHAT]", "[bob] Welcome back Robert\r\n",
         "bob joined using chat\n[bob] Welcome back Robert\r\n", Regular},
        {"Regular greeted without ops: no designation", "",
         [](BotHarness& h) { add(h, "reg", Regular); }, false, "1002 JOIN reg 0000 [STAR]",
         "Welcome back reg\r\n/whois reg\r\n",
         "reg joined using Starcraft\nWelcome back reg\r\n/whois reg\r\n", Regular},
    });
}

TEST(JoinPolicy, DesignationOnJoin) {
    struct Case {
        const char* label;
        // The codes are -2 for no designation at all, and -1 for a heir listed without a record.
        int heir_status;  // -2: nobody designated; -1: designated without a record
        int joiner_status;
        bool designated;
    } cases[] = {
        {"nobody designated, Regular joins", -2, Regular, true},
        {"nobody designated, Guest joins", -2, Guest, false},
        {"Operator joins over a Regular heir", Regular, Operator, true},
        {"Regular joins over a Regular heir", Regular, Regular, false},
        {"Regular joins under an Operator heir", Operator, Regular, false},
        {"heir without a record", -1, Master, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        BotHarness h;
        h.enter_home_channel();
        h.list_user("Bot", 2, "CHAT");
        // The heir is designated directly in the channel state, so nothing is sent before the
        // join.
        if (c.heir_status != -2) {
            if (c.heir_status >= 0) h.add_record("heir", c.heir_status);
            h.list_user("heir");
            h.parts->channel.set_designated(h.parts->channel.find_member("heir"));
        }
        h.add_record("joiner", c.joiner_status);
        h.take_sent();
        h.line("1002 JOIN joiner 0000 [CHAT]");
        const std::string sent = h.take_sent();
        // Only a joiner of higher status takes over. An equal status keeps the heir, and a heir
        // without a record keeps it even against a Master.
        EXPECT_EQ(sent.find("/designate joiner\r\n") != std::string::npos, c.designated) << sent;
        const std::string expected =
            c.designated ? "joiner" : (c.heir_status == -2 ? "(none)" : "heir");
        EXPECT_EQ(designated_name(*h.parts), expected);
        EXPECT_EQ(marked_members(*h.parts).size(), expected == "(none)" ? 0u : 1u);
    }
}

TEST(JoinPolicy, RecordTakesTheLetterCaseOfTheServer) {
    BotHarness h;
    h.enter_home_channel();
    // The record holds nicks bob, Bobby and BoB.
    const UserRecord& r = h.add_record("bob", Guest, {"Bobby", "BoB"});
    // This later record sits ahead of bob's, so the check below shows the join moving bob's record
    // to the front.
    h.add_record("newer", Guest);
    h.line("1002 JOIN BOB 0000 [CHAT]");
    // The main nick and the older BoB both take the server's "BOB", while Bobby stays as it is.
    EXPECT_EQ(nicks_of(r), (std::vector<std::string>{"BOB", "Bobby", "BOB"}));
    EXPECT_EQ(r.main_nick(), "BOB");
    EXPECT_EQ(&h.parts->users().records().front(), &r);
    expect_database_current(h);
}

// Away from the home channel, a join is logged and listed only: nothing is sent, no record is made
// and no save happens, even with ops and BANCHAT.
TEST(JoinPolicy, OutsideAHomeChannelOnlyTheListing) {
    BotHarness h(config_with(std::string(kJoinConfig) + "BANCHAT\n"));
    h.line("1007 CHANNEL \"Elsewhere\"");
    h.list_user("Bot", 2, "CHAT");
    h.take_sent();
    h.take_console();
    h.line("1002 JOIN chatter 0000 [CHAT]");
    EXPECT_EQ(h.take_sent(), "");
    EXPECT_EQ(h.take_console(), "chatter joined using chat\n");
    EXPECT_TRUE(h.parts->users().empty());
    EXPECT_EQ(database_saves(h), 0);
    EXPECT_NE(h.parts->channel.find_member("chatter"), nullptr);
}

TEST(JoinPolicy, JoinerGetsWaitingMail) {
    BotHarness h(config_with("GUESTMSG Hello %name\n"));
    h.enter_home_channel();
    h.add_record("gus", Guest);
    h.parts->mail.queue("carol", "gus", "ping");
    h.line("1002 JOIN gus 0000 [CHAT]");
    const std::string sent = h.take_sent();
    // The greeting goes first and the waiting botmail follows right after it.
    EXPECT_EQ(sent.rfind("Hello gus\r\n/m gus Botmail from carol: ping\r\n", 0), 0u) << sent;
    // The queued mail is gone only after on_received is called.
    h.bot->on_received();
    EXPECT_TRUE(h.parts->mail.items().empty());
}

}  // namespace
}  // namespace channelbot::testing

namespace channelbot::testing {
namespace {

// What a channel sees of a join and the whois reply that follows it: the
// greetings owners are surprised by, which the bot says on purpose.
TEST(JoinPolicy, WhatTheChannelSeesOfAJoinAndItsWhoisReply) {
    // Each case sends a join and then a whois reply giving account #77, and compares everything
    // sent by both in order.
    struct Case {
        const char* label;
        std::function<void(BotHarness&)> setup;
        std::string joiner;
        std::string sent;  // by the join and the reply, in order
    };
    // The Guest greeting comes only after the reply. A joiner whose account belongs to an existing
    // record is greeted as that record, with the "[nick]" prefix. A record with no account yet is
    // greeted again once its account arrives, while a record that already has account 77 is
    // greeted once.
    const Case cases[] = {
        {"a newcomer: TGREET, then the Guest greeting for the record's first account", nullptr,
         "newbie", "/whois newbie\r\nWelcome newcomer newbie\r\nHello newbie\r\n"},
        {"a newcomer with a known user's account: merged, and greeted as that user",
         [](BotHarness& h) { h.parts->users().set_account(h.add_record("bob", Regular), 77); },
         "bob2", "/whois bob2\r\nWelcome newcomer bob2\r\n[bob2] Welcome back bob\r\n"},
        {"the owner's first join: a record made without an account is greeted twice",
         [](BotHarness& h) { h.add_record("Zed", Master); }, "Zed",
         "Hail Zed\r\n/whois Zed\r\nHail Zed\r\n"},
        {"the owner's later joins: once",
         [](BotHarness& h) { h.parts->users().set_account(h.add_record("Zed", Master), 77); },
         "Zed", "Hail Zed\r\n/whois Zed\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        BotHarness h(config_with(kJoinConfig));
        h.enter_home_channel();
        if (c.setup) c.setup(h);
        h.line("1002 JOIN " + c.joiner + " 0000 [STAR]");
        h.line("1018 INFO \"" + c.joiner + " is logged on from account #77\"");
        EXPECT_EQ(h.take_sent(), c.sent);
    }
}

}  // namespace
}  // namespace channelbot::testing
