/*
 * Drives the channel's member list by feeding server event lines to BotHarness, then checks the
 * console text, the lines sent, the entries kept and the user records touched. Each test builds a
 * fresh harness and usually enters the home channel first. Many tests drain take_console or
 * take_sent before the step under test, so that only that step's output is compared. Listings
 * (1001), joins (1002), leaves (1003) and flag changes (1009) are combined with give_bot_ops to
 * reach the sweep that bans and designates. The order tests feed the same lines in several orders,
 * and a last test replays lines read from a recorded session file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/roster.h"
#include "support/test_helpers.h"

namespace channelbot::testing {
namespace {

// ---- listing ----

TEST(MemberList, ListingLinesAndEntries) {
    // One listing line, with the console text, ops flag and product number that the single
    // resulting entry must show.
    struct Case {
        const char* label;
        std::string line;
        std::string console;
        bool has_ops;
        int product;
    } cases[] = {
        {"1001 without ops", "1001 USER carol 0000 [STAR]", "carol is here using Starcraft\n",
         false, 4},
        {"1001 with ops", "1001 USER carol 0002 [SEXP]", "carol has ops and is using Brood War\n",
         true, 5},
        {"1001 high bits ignored", "1001 USER carol 0012 [CHAT]",
         "carol has ops and is using chat\n", true, 0},
        {"1001 code in lower case is unknown", "1001 USER carol 0000 [chat]",
         "carol is here using unknown client\n", false, 6},
        {"1001 without a code", "1001 USER carol 0003", "carol is here using unknown client\n",
         false, 6},
        {"1002 without ops", "1002 JOIN carol 0001 [DSHR]", "carol joined using Diablo demo\n",
         false, 1},
        {"1002 with ops", "1002 JOIN carol 0002 [DRTL]", "Ops holder carol joined using Diablo\n",
         true, 2},
        {"1002 flags 0xA", "1002 JOIN carol 000A [SSHR]", "carol joined using Starcraft demo\n",
         false, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        BotHarness h;
        // Staying outside the home channel keeps each case to the listing itself, which the empty
        // take_sent check below relies on.
        ASSERT_FALSE(h.parts->channel.in_home_channel());  // the listing alone
        // Moving the steady clock first means listed_at is checked against a clock that has
        // advanced, not only against its starting value.
        h.fakes.clock.advance_seconds(42);
        h.line(c.line);
        EXPECT_EQ(h.take_console(), c.console);
        EXPECT_EQ(h.take_sent(), "");
        ASSERT_EQ(h.parts->channel.members().size(), 1u);
        const ChannelMember& m = h.parts->channel.members().front();
        EXPECT_EQ(m.name, "carol");
        EXPECT_EQ(m.has_ops, c.has_ops);
        EXPECT_EQ(m.product, c.product);
        EXPECT_FALSE(m.designated);
        EXPECT_FALSE(m.warned);
        // Entries are stamped from the steady clock, while records' last_seen is compared with
        // clock.now in the leave tests.
        EXPECT_EQ(m.listed_at, h.fakes.clock.steady);
    }
}

// Advancing 100 seconds before the listing makes any update of last_seen visible; the nick list,
// record count and save count catch every other kind of change.
TEST(MemberList, A1001ChangesNoRecordAndSendsNothing) {
    BotHarness h(config_with("GUESTMSG Hello %name\n"));
    h.enter_home_channel();
    const UserRecord& r = h.add_record("carol", Guest);
    const Ticks seen = r.last_seen;
    h.fakes.clock.advance_seconds(100);
    // Listed as Carol against the record carol: the lookup ignores case, yet no nick in the new
    // spelling is added.
    h.list_user("Carol", 0, "STAR");
    EXPECT_EQ(h.take_sent(), "");
    EXPECT_EQ(r.last_seen, seen);
    EXPECT_EQ(nicks_of(r), std::vector<std::string>{"carol"});
    EXPECT_EQ(h.parts->users().size(), 1u);
    EXPECT_EQ(database_saves(h), 0);
}

TEST(MemberList, NewestEntryFirstAndLookupIgnoresCase) {
    BotHarness h;
    h.enter_home_channel();
    h.list_user("alpha");
    h.list_user("Beta");
    ASSERT_EQ(h.parts->channel.members().size(), 2u);
    EXPECT_EQ(h.parts->channel.members().front().name, "Beta");
    // find_member returns the address of the stored entry, so the pointer comparison checks that
    // the lookup reaches that very front entry.
    EXPECT_EQ(h.parts->channel.find_member("BETA"), &h.parts->channel.members().front());
    EXPECT_EQ(h.parts->channel.find_member("gamma"), nullptr);
}

// ---- flag changes ----

TEST(MemberList, FlagChanges) {
    BotHarness h;
    h.enter_home_channel();
    h.list_user("carol", 0);
    h.take_console();

    // The console echoes the spelling from the flag line (Carol), not the listed spelling, and
    // 0012 grants ops as it does in a listing.
    h.line("1009 USER Carol 0012");
    EXPECT_EQ(h.take_console(), "Carol acquired ops\n");
    EXPECT_TRUE(h.parts->channel.find_member("carol")->has_ops);

    h.line("1009 USER carol 0003");
    EXPECT_EQ(h.take_console(), "carol lost ops\n");
    EXPECT_FALSE(h.parts->channel.find_member("carol")->has_ops);

    // A flag line for an unlisted name only logs; bot_has_ops stays false, so ops reported for
    // another name never reach the bot.
    h.line("1009 USER nobody 0002");
    EXPECT_EQ(h.take_console(), "Got userflags for user nobody not in the inchan_users\n");
    EXPECT_EQ(h.take_sent(), "");
    EXPECT_FALSE(h.parts->channel.bot_has_ops());
}

TEST(MemberList, UserListedTwiceKeepsOneEntryThatOneLeaveRemoves) {
    BotHarness h;
    h.enter_home_channel();
    h.list_user("dup", 0, "STAR");
    // Relisting under another case keeps one entry but takes the new spelling and product, which
    // the checks below read back.
    h.list_user("DUP", 0, "SEXP");
    h.line("1009 USER dup 0002");
    ASSERT_EQ(h.parts->channel.members().size(), 1u);
    EXPECT_EQ(h.parts->channel.members().front().name, "DUP");
    EXPECT_TRUE(h.parts->channel.members().front().has_ops);
    EXPECT_EQ(h.parts->channel.members().front().product, 5);

    // One leave empties the list, so no second entry survived under the first spelling.
    h.line("1003 LEAVE dup 0000");
    EXPECT_TRUE(h.parts->channel.members().empty());
}

// ---- leave ----

TEST(MemberList, LeaveLinesFollowTheEventFlags) {
    struct Case {
        const char* label;
        bool listed;
        std::string line;
        std::string console;
    } cases[] = {
        {"plain leave", true, "1003 LEAVE carol 0000", "carol left\n"},
        {"event flags mark ops", true, "1003 LEAVE carol 0012", "Ops holder carol left\n"},
        {"not listed", false, "1003 LEAVE carol 0000",
         "carol left the channel but was not in the inchan_users\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        BotHarness h;
        h.enter_home_channel();
        // The entry has no ops, so "Ops holder" in the second case can only come from the leave
        // line's own flags.
        if (c.listed) h.list_user("carol", 0);  // entry without ops
        h.take_console();
        h.line(c.line);
        EXPECT_EQ(h.take_console(), c.console);
        EXPECT_EQ(h.parts->channel.find_member("carol"), nullptr);
    }
}

// A leave updates the record whose nicks match the leaving name, listed or not, but only while in
// a home channel; the LOBBY case shows the home match ignores case.
TEST(MemberList, LeaveMarksTheRecordSeenOnlyInAHomeChannel) {
    struct Case {
        const char* label;
        const char* channel;
        bool listed;
        bool touched;
    } cases[] = {
        {"listed, home channel", "Lobby", true, true},
        {"not listed, home channel", "LOBBY", false, true},
        {"listed, foreign channel", "Elsewhere", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        BotHarness h;
        h.line(std::string("1007 CHANNEL \"") + c.channel + "\"");
        // Records added before and after carol make its move to the front of the records visible
        // in the check below.
        h.add_record("other", Guest);
        const UserRecord& r = h.add_record("carol", Guest, {"Caz"});
        h.add_record("newest", Guest);
        if (c.listed) h.list_user("caz");
        h.fakes.clock.advance_seconds(500);
        h.line("1003 LEAVE caz 0000");
        if (c.touched) {
            EXPECT_EQ(r.last_seen, h.fakes.clock.now);
            EXPECT_EQ(&h.parts->users().records().front(), &r);
            // The leaving spelling caz is added ahead of carol, even though the record already
            // held Caz.
            EXPECT_EQ(nicks_of(r), (std::vector<std::string>{"caz", "carol"}));
            // Exactly one save, and expect_database_current confirms the stored database matches
            // the records in memory.
            EXPECT_EQ(database_saves(h), 1);
            expect_database_current(h);
        } else {
            // In a foreign channel the record keeps its old last_seen and nothing is saved.
            EXPECT_NE(r.last_seen, h.fakes.clock.now);
            EXPECT_EQ(database_saves(h), 0);
        }
    }
}

// ---- sweep ----

constexpr std::string_view kSweepConfig = "BANCHAT\nTAGBAN [XY]\n";

TEST(MemberList, SweepJudgesStatusThenProductThenTag) {
    BotHarness h(config_with(kSweepConfig));
    h.enter_home_channel();
    // record_named returns a draft that is given a banner and reason before being moved into the
    // records.
    UserRecord banned_draft = h.record_named("villain[xy]", Banned);
    banned_draft.set_banned_by("Alice");
    banned_draft.set_ban_reason("for flooding");
    h.add_record(std::move(banned_draft));
    h.add_record("chatter[xy]", Guest);
    h.add_record("trusted", Regular);
    // The bot's own record is Banned and its listing uses the barred CHAT product; the console
    // check below shows neither gets it banned.
    h.add_record(h.parts->session().own_name, Banned);  // the bot never bans itself
    h.list_user(h.parts->session().own_name, 0, "CHAT");
    h.list_user("villain[xy]", 0, "CHAT");   // status ban first
    h.list_user("chatter[xy]", 0, "CHAT");   // then the product bar
    h.list_user("stranger[xy]", 0, "STAR");  // then the tag ban
    h.list_user("trusted", 0, "CHAT");       // Regular: immune to the bar
    h.list_user("plain", 0, "STAR");
    h.take_console();

    h.give_bot_ops();
    // Bans follow the list's newest-first order, so stranger comes first although it was listed
    // last of the three, and the designation follows every ban. villain is banned with the stored
    // banner and reason rather than for its product or tag, so the status rule is tried first.
    EXPECT_EQ(h.take_sent(),
              "/ban stranger[xy] [XY] is tagbanned: stranger[xy]\r\n"
              "/ban chatter[xy] No chat users allowed!!\r\n"
              "/ban villain[xy] Alice banned villain[xy]: for flooding\r\n"
              "/designate trusted\r\n");
    const std::string console = h.take_console();
    EXPECT_NE(console.find("****** Banned stranger[xy] ******\n"), std::string::npos);
    EXPECT_NE(console.find("****** Banned chatter[xy] ******\n"), std::string::npos);
    EXPECT_NE(console.find("****** Banned villain[xy] ******\n"), std::string::npos);
    EXPECT_EQ(console.find("****** Banned " + h.parts->session().own_name), std::string::npos);
    // The sweep sends no whois, greeting or mail and changes no record.
    EXPECT_EQ(database_saves(h), 0);
    // Four records: the three added above plus the bot's own. No record is created for stranger or
    // plain.
    EXPECT_EQ(h.parts->users().size(), 4u);
}

// Each gain of ops reruns the whole sweep; a banned user still listed is banned again, since
// sending /ban removes no entry.
TEST(MemberList, OpsGivenAgainRunsTheSweepAgain) {
    BotHarness h;
    h.enter_home_channel();
    h.add_record("villain", Banned);
    h.list_user(h.parts->session().own_name);
    h.list_user("villain");
    h.give_bot_ops();
    const std::string ban = "/ban villain An operator banned villain: You are banned\r\n";
    EXPECT_EQ(h.take_sent(), ban);
    h.give_bot_ops();
    EXPECT_EQ(h.take_sent(), ban);
}

// The sweep does not depend on the home channel: here the bot sits in a foreign channel.
TEST(MemberList, SweepRunsOutsideAHomeChannelToo) {
    BotHarness h;
    h.line("1007 CHANNEL \"Elsewhere\"");
    h.take_sent();
    h.add_record("villain", Banned);
    h.list_user(h.parts->session().own_name);
    h.list_user("villain");
    h.give_bot_ops();
    EXPECT_EQ(h.take_sent(), "/ban villain An operator banned villain: You are banned\r\n");
}

// ---- designation ----

TEST(MemberList, DesignationWhenTheBotGainsOps) {
    struct Case {
        const char* label;
        std::vector<std::pair<std::string, int>> listed;  // in listing order; -1: no record
        std::string designated;
    } cases[] = {
        {"two Operators: the more recent one", {{"op1", Operator}, {"op2", Operator}}, "op2"},
        {"highest status wins over recency", {{"boss", Master}, {"reg", Regular}}, "boss"},
        {"Guests and strangers are never designated", {{"g", Guest}, {"s", -1}}, "(none)"},
        {"the bot's own record is passed over", {{"reg", Regular}}, "reg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        BotHarness h;
        h.enter_home_channel();
        // The bot holds a Master record in every case, yet is never the expected choice, so the
        // gain of ops skips the bot's own entry.
        h.add_record(h.parts->session().own_name, Master);
        h.list_user(h.parts->session().own_name);
        for (const auto& [name, status] : c.listed) {
            if (status >= 0) h.add_record(name, status);
            h.list_user(name);
        }
        h.give_bot_ops();
        EXPECT_EQ(h.take_sent(),
                  c.designated == "(none)" ? "" : "/designate " + c.designated + "\r\n");
        // designated_name and marked_members must agree: at most one entry carries the mark.
        EXPECT_EQ(designated_name(*h.parts), c.designated);
        EXPECT_EQ(marked_members(*h.parts), c.designated == "(none)"
                                                ? std::vector<std::string>{}
                                                : std::vector<std::string>{c.designated});
    }
}

TEST(MemberList, DesignatedMemberLeavesBestRemainingIncludingTheBot) {
    struct Case {
        const char* label;
        int bot_status;  // -1: no record
        int other_status;
        std::string next;
    } cases[] = {
        {"a Regular remains", -1, Regular, "other"},
        {"the bot itself outranks the rest", Master, Regular, "Bot"},
        {"nobody qualifies: nothing sent", -1, Guest, "(none)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Roster r({stranger("Bot"), present("other", c.other_status), present("heir", Operator)});
        BotHarness& h = r.h;
        h.give_bot_ops();
        ASSERT_EQ(h.take_sent(), "/designate heir\r\n");
        // The bot's record is added only after heir has been designated, so it competes only in
        // the choice made when heir leaves, where the bot may win.
        if (c.bot_status >= 0) h.add_record("Bot", c.bot_status);

        h.line("1003 LEAVE heir 0000");
        EXPECT_EQ(h.take_sent(), c.next == "(none)" ? "" : "/designate " + c.next + "\r\n");
        EXPECT_EQ(designated_name(*h.parts), c.next);
        EXPECT_EQ(marked_members(*h.parts).size(), c.next == "(none)" ? 0u : 1u);
    }
}

TEST(MemberList, LeaveOfAnUndesignatedMemberKeepsTheDesignation) {
    Roster r({stranger("Bot"), present("heir", Regular), known("boss", Master)});
    BotHarness& h = r.h;
    h.give_bot_ops();
    // While the bot holds ops a new listing is judged at once, and Master outranks the Regular
    // heir.
    h.list_user("boss");  // outranks the heir: designated at once
    ASSERT_EQ(designated_name(*h.parts), "boss");
    h.take_sent();
    h.line("1003 LEAVE heir 0000");
    EXPECT_EQ(h.take_sent(), "");
    EXPECT_EQ(designated_name(*h.parts), "boss");
}

TEST(MemberList, LosingOpsWithdrawsTheDesignation) {
    BotHarness h;
    h.enter_home_channel();
    h.add_record("heir", Regular);
    h.list_user("Bot");
    h.list_user("heir");
    h.give_bot_ops();
    ASSERT_EQ(designated_name(*h.parts), "heir");
    h.take_sent();
    h.take_console();

    // The flag line spells the bot in lower case; the match ignores case, and the designation is
    // dropped without sending anything.
    h.line("1009 USER bot 0000");
    EXPECT_EQ(h.take_console(), "bot lost ops\n");
    EXPECT_EQ(h.take_sent(), "");
    EXPECT_FALSE(h.parts->channel.bot_has_ops());
    EXPECT_EQ(designated_name(*h.parts), "(none)");
    EXPECT_TRUE(marked_members(*h.parts).empty());
}

// ---- the bot's own rights, whatever order the server reports them in ----

struct OrderCase {
    const char* label;
    // Server lines fed one by one, in this order.
    std::vector<std::string> lines;
};

TEST(MemberList, BotRightsAndJudgementDoNotDependOnReportOrder) {
    const std::string others[] = {"1001 USER guest1 0000 [STAR]", "1001 USER villain 0000 [STAR]",
                                  "1001 USER reg 0000 [SEXP]", "1001 USER op 0000 [STAR]"};
    // Puts the four other listings either before or after the bot's own lines, so each case
    // differs only in where the bot's rights arrive.
    auto with_others = [&](std::vector<std::string> lines, bool others_first) {
        std::vector<std::string> out;
        if (others_first) out.insert(out.end(), std::begin(others), std::end(others));
        out.insert(out.end(), lines.begin(), lines.end());
        if (!others_first) out.insert(out.end(), std::begin(others), std::end(others));
        return out;
    };
    const OrderCase cases[] = {
        {"listing, then flags (the usual order)",
         with_others({"1001 USER Bot 0000 [CHAT]", "1009 USER Bot 0002"}, true)},
        {"flags before the bot's own listing, others after",
         with_others({"1009 USER bot 0002", "1001 USER Bot 0002 [CHAT]"}, false)},
        {"the bot's listing carries the flags, others after",
         with_others({"1001 USER BOT 0002 [CHAT]"}, false)},
        {"flags before everyone's listing, bot listed last",
         {"1009 USER Bot 0002", others[0], others[1], others[2], others[3],
          "1001 USER Bot 0002 [CHAT]"}},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.label);
        BotHarness h;
        h.enter_home_channel();
        h.add_record("villain", Banned);
        h.add_record("reg", Regular);
        h.add_record("op", Operator);
        h.add_record("guest1", Guest);
        for (const std::string& l : c.lines) h.line(l);
        EXPECT_TRUE(h.parts->channel.bot_has_ops());
        EXPECT_EQ(designated_name(*h.parts), "op");
        EXPECT_EQ(marked_members(*h.parts), std::vector<std::string>{"op"});
        const std::string sent = h.take_sent();
        EXPECT_NE(sent.find("/ban villain An operator banned villain: You are banned\r\n"),
                  std::string::npos)
            << sent;
        // Exactly one ban; designations end with the Operator.
        EXPECT_EQ(sent.find("/ban "), sent.rfind("/ban "));
        // Taking the tail by the length of the expected line checks it was the last thing sent;
        // when others are listed after ops, reg may be designated first and then replaced by op.
        EXPECT_EQ(sent.substr(sent.size() - std::string("/designate op\r\n").size()),
                  "/designate op\r\n");
        // Listing never greets, asks for a whois or writes a record.
        EXPECT_EQ(sent.find("/whois"), std::string::npos);
        EXPECT_EQ(database_saves(h), 0);
    }
}

TEST(MemberList, SameLinesSentWhicheverOrderTheBotsFlagsCome) {
    // A Banned record and a Regular among the users listed: each order sends
    // exactly the same ban and designation.
    const std::vector<std::string> users = {"1001 USER villain 0000 [STAR]",
                                            "1001 USER reg 0000 [STAR]",
                                            "1001 USER passer 0000 [STAR]"};
    // before is taken by value, so appending to it never changes the caller's vectors.
    auto joined = [&](std::vector<std::string> before, std::vector<std::string> after) {
        before.insert(before.end(), after.begin(), after.end());
        return before;
    };
    std::vector<std::string> flags_last = users;
    flags_last.push_back("1001 USER Bot 0000 [CHAT]");
    flags_last.push_back("1009 USER Bot 0002");
    const OrderCase cases[] = {
        {"flags after the listing", flags_last},
        {"flags before the bot's listing",
         joined({"1009 USER Bot 0002", "1001 USER Bot 0002 [CHAT]"}, users)},
        {"flags only in the bot's listing", joined({"1001 USER Bot 0002 [CHAT]"}, users)},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.label);
        BotHarness h;
        h.enter_home_channel();
        h.add_record("villain", Banned);
        h.add_record("reg", Regular);
        for (const std::string& l : c.lines) h.line(l);
        // The whole output is compared, so a repeated ban or designation in any order would fail
        // the test.
        EXPECT_EQ(h.take_sent(),
                  "/ban villain An operator banned villain: You are banned\r\n"
                  "/designate reg\r\n");
        EXPECT_TRUE(h.parts->channel.bot_has_ops());
        EXPECT_EQ(designated_name(*h.parts), "reg");
    }
}

TEST(MemberList, FlagsBeforeListingKeepTheLogLineAndStopTheRejoin) {
    BotHarness h;
    h.enter_home_channel();
    // Flags reported before the bot is listed still set its ops, while the missing entry is
    // logged.
    h.line("1009 USER Bot 0002");
    EXPECT_EQ(h.take_console(), "Got userflags for user Bot not in the inchan_users\n");
    EXPECT_TRUE(h.parts->channel.bot_has_ops());
    h.line("1001 USER Bot 0002 [CHAT]");
    EXPECT_TRUE(h.parts->channel.bot_has_ops());
    // With ops held, six ticks send nothing; the replay test below shows that what must not be
    // sent is "/rejoin".
    for (int i = 0; i < 6; ++i) h.tick();
    EXPECT_EQ(h.take_sent(), "");
}

TEST(MemberList, TheBotsOwnListingWithoutOpsClearsThem) {
    BotHarness h;
    h.enter_home_channel();
    h.add_record("heir", Regular);
    h.list_user("heir");
    h.line("1009 USER Bot 0002");
    ASSERT_EQ(designated_name(*h.parts), "heir");
    // The bot's own listing without ops clears the ops set by the earlier flag line and withdraws
    // the designation.
    h.line("1001 USER Bot 0000 [CHAT]");
    EXPECT_FALSE(h.parts->channel.bot_has_ops());
    EXPECT_EQ(designated_name(*h.parts), "(none)");
}

TEST(MemberList, ListedUserJudgedAtOnceOnlyWhileTheBotHoldsOps) {
    struct Case {
        const char* label;
        bool bot_has_ops;
        std::string line;
        std::string sent;
    } cases[] = {
        {"banned record", true, "1001 USER villain 0000 [STAR]",
         "/ban villain An operator banned villain: You are banned\r\n"},
        {"barred product", true, "1001 USER chatter 0000 [CHAT]",
         "/ban chatter No chat users allowed!!\r\n"},
        {"tag", true, "1001 USER a[xy] 0000 [STAR]", "/ban a[xy] [XY] is tagbanned: a[xy]\r\n"},
        {"Regular while nobody is designated", true, "1001 USER reg 0000 [STAR]",
         "/designate reg\r\n"},
        {"Regular with a barred product", true, "1001 USER reg 0000 [CHAT]", "/designate reg\r\n"},
        {"Guest: nothing", true, "1001 USER guest1 0000 [STAR]", ""},
        {"without ops: nothing", false, "1001 USER villain 0000 [STAR]", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        BotHarness h(config_with(kSweepConfig));
        h.enter_home_channel();
        h.add_record("villain", Banned);
        h.add_record("reg", Regular);
        h.add_record("guest1", Guest);
        // The bot is listed with CHAT in every case; flags 2 give it ops and 0 leave it without.
        h.list_user("Bot", c.bot_has_ops ? 2 : 0, "CHAT");
        ASSERT_EQ(h.parts->channel.bot_has_ops(), c.bot_has_ops);
        h.take_sent();
        h.line(c.line);
        EXPECT_EQ(h.take_sent(), c.sent);
        // Judging at once on a listing never writes a record.
        EXPECT_EQ(database_saves(h), 0);
    }
}

TEST(MemberList, ListedUserOutrankingTheHeirIsDesignated) {
    struct Case {
        const char* label;
        int newcomer;
        // Whether late, listed after heir was designated, takes the designation.
        bool designated;
    } cases[] = {
        {"Master outranks a Regular heir", Master, true},
        {"equal status takes it too, as the sweep gives it", Regular, true},
        {"Guest does not", Guest, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Roster r({stranger("Bot"), present("heir", Regular), known("late", c.newcomer)});
        r.ops();
        BotHarness& h = r.h;
        h.list_user("late");
        EXPECT_EQ(h.take_sent(), c.designated ? "/designate late\r\n" : "");
        EXPECT_EQ(designated_name(*h.parts), c.designated ? "late" : "heir");
        // Whichever way the case goes, exactly one entry stays marked.
        EXPECT_EQ(marked_members(*h.parts).size(), 1u);
    }
}

}  // namespace
}  // namespace channelbot::testing

namespace channelbot::testing {
namespace {

// The lines a real server sent, cut as the session loop cuts them: at each
// line feed, keeping only lines that begin with a digit.
std::vector<std::string> recorded_server_lines() {
    // The path is built from the source file's location, so the file is looked for next to the
    // sources at run time.
    const std::filesystem::path file =
        std::filesystem::path(__FILE__).parent_path() / "fixtures" / "real-server-session.bin";
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    // getline splits at each line feed and keeps any carriage return; only lines starting with an
    // ASCII digit are kept.
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] >= '0' && line[0] <= '9') lines.push_back(line);
    }
    return lines;
}

TEST(MemberList, ReplayOfARealServerLeavesTheBotHoldingOps) {
    const std::vector<std::string> lines = recorded_server_lines();
    // A stream that failed to open reads no lines, so this check fails the test rather than
    // letting it pass with nothing replayed.
    ASSERT_GT(lines.size(), 20u) << "fixture not found next to " << __FILE__;
    // The configuration text names the home channel, Watch Tower, which the checks below expect
    // the bot to end in.
    BotHarness h("SERVER sim\nNAME guardbot\nPASS secret\nCHAN Watch Tower\n");
    for (const std::string& l : lines) {
        h.line(l);
        // A tick after each line lets timed behaviour run between lines, as it would in a live
        // session.
        h.tick();
    }
    EXPECT_EQ(h.parts->channel.current_name(), "Watch Tower");
    EXPECT_TRUE(h.parts->channel.in_home_channel());
    EXPECT_TRUE(h.parts->channel.bot_has_ops());
    // The bot is the only entry, and that entry shows ops.
    ASSERT_EQ(h.parts->channel.members().size(), 1u);
    EXPECT_TRUE(h.parts->channel.members().front().has_ops);

    // Alone, but with operator status: no "/rejoin" however long it waits.
    h.take_sent();
    // Twenty further ticks while alone with ops must send nothing.
    for (int i = 0; i < 20; ++i) h.tick();
    EXPECT_EQ(h.take_sent(), "");
}

}  // namespace
}  // namespace channelbot::testing
