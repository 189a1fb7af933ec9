// Who holds the designation, whatever order the server reports in; that
// the bot never judges itself; that operator status ends with its
// connection; and that a name is listed once however often the server
// reports it.

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "support/test_helpers.h"

namespace channelbot::testing {
namespace {

// The last "/designate" line in `sent`, or "" if there is none.
std::string last_designate(const std::string& sent) {
    // rfind picks the last command, and the substring runs through that line's '\n'. For example,
    // "a\r\n/designate b\r\n" gives at=3 and the '\n' at 16, so the length is 16+1-3=14 and the
    // result is "/designate b\r\n".
    const std::size_t at = sent.rfind("/designate ");
    if (at == std::string::npos) return "";
    return sent.substr(at, sent.find('\n', at) + 1 - at);
}

// ---- equal statuses and report order ----

TEST(Designation, FinalHeirIsTheSameWhetherFlagsComeBeforeOrAfterTheListing) {
    // A status of -1 adds no record, so that name is a stranger to the user database.
    struct Member {
        const char* name;
        int status;  // -1: no record
    };
    // Members are listed in the vector's order, and heir is the name expected to end up designated
    // under both report orders.
    struct Scenario {
        const char* label;
        std::vector<Member> listed;  // in the server's order
        const char* heir;
    } scenarios[] = {
        {"two equal Operators: the one listed last", {{"opA", Operator}, {"opB", Operator}}, "opB"},
        {"a Master among Operators, listed in the middle",
         {{"opA", Operator}, {"boss", Master}, {"opB", Operator}, {"reg", Regular}},
         "boss"},
        {"equal Regulars around a Guest and a stranger",
         {{"regA", Regular}, {"guest", Guest}, {"regB", Regular}, {"nobody", -1}},
         "regB"},
    };
    // Each scenario runs twice: once with the bot's ops before its own listing, and once with ops
    // after every member is listed.
    enum class Order { listing_first, flags_first };
    for (const Scenario& s : scenarios) {
        for (Order order : {Order::listing_first, Order::flags_first}) {
            SCOPED_TRACE(std::string(s.label) +
                         (order == Order::listing_first ? ", listing first" : ", flags first"));
            // A fresh harness for each run, so no designation or mark carries over from the
            // previous order.
            BotHarness h;
            for (const Member& m : s.listed) {
                // Records go in before the channel is entered, so they exist when each listing is
                // judged.
                if (m.status >= 0) h.add_record(m.name, m.status);
            }
            h.enter_home_channel();
            if (order == Order::flags_first) {
                // With flags first, the bot is then listed with 2. That is the flags value the
                // other tests use for a bot with ops.
                h.give_bot_ops();  // before the bot's own listing, as some servers do
                h.list_user("Bot", 2, "CHAT");
            } else {
                // With listing first, the bot is listed with 0 here, and the ops come after every
                // member.
                h.list_user("Bot", 0, "CHAT");
            }
            for (const Member& m : s.listed) h.list_user(m.name);
            if (order == Order::listing_first) h.give_bot_ops();

            // Earlier designations may be sent while members are still arriving, so only the last
            // /designate is compared.
            const std::string sent = h.take_sent();
            EXPECT_EQ(last_designate(sent), "/designate " + std::string(s.heir) + "\r\n") << sent;
            EXPECT_EQ(designated_name(*h.parts), s.heir);
            // Exactly one member carries the mark, and it is the expected heir.
            EXPECT_EQ(marked_members(*h.parts), std::vector<std::string>{s.heir});
        }
    }
}

// ---- nobody below Regular ----

TEST(Designation, NobodyBelowRegularTakesItFromAFallenHeir) {
    // Each case demotes the heir after the designation and then lets one user join.
    struct Case {
        const char* label;
        int heir_now;     // the designated member's record, changed after the designation
        int joiner;       // -1: no record
        bool designated;  // the joiner takes the designation
    } cases[] = {
        {"heir demoted to Banned, a Guest joins", Banned, Guest, false},
        {"heir demoted to Guest, a Banned user joins", Guest, Banned, false},
        {"heir demoted to Banned, a stranger joins", Banned, -1, false},
        {"heir demoted to Banned, a Regular joins", Banned, Regular, true},
        {"heir still Regular, a Regular joins", Regular, Regular, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        BotHarness h;
        h.add_record("heir", Regular);
        // A joiner of -1 has no record at all.
        if (c.joiner >= 0) h.add_record("joiner", c.joiner);
        h.enter_home_channel();
        h.list_user("Bot", 0, "CHAT");
        h.list_user("heir");
        h.give_bot_ops();
        // The heir is the only Regular present, so it holds the designation once the bot gets ops.
        ASSERT_EQ(designated_name(*h.parts), "heir");
        // The status changes in the user store only, with nothing sent, so the join alone has to
        // react to the fallen heir.
        h.parts->users().set_status(*h.parts->users().find_user("heir"), c.heir_now);
        h.take_sent();

        h.line("1002 JOIN joiner 0000 [CHAT]");
        const std::string sent = h.take_sent();
        // Only a Regular joiner takes over from a demoted heir. A Regular joiner does not displace
        // a heir who is still Regular.
        EXPECT_EQ(sent.find("/designate") != std::string::npos, c.designated) << sent;
        EXPECT_EQ(designated_name(*h.parts), c.designated ? "joiner" : "heir");
    }
}

// ---- the bot never judges itself ----

TEST(Designation, TheBotNeverKicksOrBansItself) {
    // Each case sends one line about the bot itself, under the rules that would punish any other
    // user.
    struct Case {
        const char* label;
        const char* config;
        // setup may be nullptr, which skips it.
        std::function<void(BotHarness&)> setup;
        const char* line;
        const char* console;  // what the line logs
    } cases[] = {
        {"its join during a meeting", "",
         [](BotHarness& h) { h.parts->meeting.start(h.fakes.clock.steady); },
         "1002 JOIN Bot 0000 [CHAT]", "Bot joined using chat\n"},
        {"its join with a tag in its name", "TAGBAN BO\n", nullptr, "1002 JOIN bot 0000 [CHAT]",
         "bot joined using chat\n"},
        {"its join with a barred product", "BANCHAT\n", nullptr, "1002 JOIN Bot 0000 [CHAT]",
         "Bot joined using chat\n"},
        {"its join with a Banned record", "", [](BotHarness& h) { h.add_record("Bot", Banned); },
         "1002 JOIN Bot 0000 [CHAT]", "Bot joined using chat\n"},
        {"its listing after the flags, Banned and tagged", "TAGBAN BO\n",
         [](BotHarness& h) { h.add_record("Bot", Banned); }, "1001 USER BOT 0002 [CHAT]",
         "BOT has ops and is using chat\n"},
        {"a whois reply merging it into a record with a tag", "TAGBAN BO\n",
         [](BotHarness& h) {
             // The bot's record and another record on account 77 make the whois reply below report
             // the bot on an account another record already holds.
             h.add_record("Bot", Guest);
             h.parts->users().set_account(h.add_record("other", Guest), 77);
         },
         "1018 INFO \"Bot is logged on from account #77\"",
         "INFO: Bot is logged on from account #77\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case adds its own configuration, such as a tag ban or a barred product.
        BotHarness h(config_with(c.config));
        h.enter_home_channel();
        // A friend is listed so that the bot is not alone in the channel.
        h.list_user("friend", 0, "STAR");
        h.list_user("Bot", 2, "CHAT");  // the bot's rights come with its listing
        if (c.setup) c.setup(h);
        // Output from setup is dropped, so only the line under test is checked.
        h.take_sent();
        h.take_console();

        h.line(c.line);
        const std::string sent = h.take_sent();
        EXPECT_EQ(sent.find("/kick"), std::string::npos) << sent;
        EXPECT_EQ(sent.find("/ban"), std::string::npos) << sent;
        EXPECT_EQ(sent.find("/designate"), std::string::npos) << sent;
        // Only the start of the console is compared, so anything logged after the expected line is
        // allowed.
        EXPECT_EQ(h.take_console().substr(0, std::string(c.console).size()), c.console);
        // The bot keeps its ops and its own listing in every case.
        EXPECT_TRUE(h.parts->channel.bot_has_ops());
        EXPECT_NE(h.parts->channel.find_member("Bot"), nullptr);
    }
}

// The sweep also leaves the bot alone when its name carries the tag.
TEST(Designation, SweepSkipsTheBotUnderAnyName) {
    // The tag BO matches "Robo" as well as "bob" in any letter case.
    BotHarness h(config_with("TAGBAN BO\n"));
    h.enter_home_channel();
    // The server renames the bot, and the listing below comes in upper case.
    h.line("2010 NAME Robo");
    h.take_sent();
    h.list_user("ROBO", 0, "CHAT");
    h.list_user("bob", 0, "STAR");
    // The bot's flag change to 0002 brings on the sweep: bob is banned and the bot under its new
    // name is not.
    h.line("1009 USER robo 0002");
    EXPECT_EQ(h.take_sent(), "/ban bob BO is tagbanned: bob\r\n");
}

// ---- operator status ends with the connection ----

TEST(Designation, OperatorStatusAndHeirEndWithTheConnection) {
    // The bot runs through run() over the fake network, not the harness, so a real disconnect and
    // reconnect take place.
    FakeServices fakes;
    BotParts parts(fakes.services());
    ChannelBot bot(fakes.services(), parts);
    // With TIMEKICK 1, the first connection lasts long enough for a timekick warning.
    bot.apply_config(
        parse_config("SERVER sim\nNAME Bot\nPASS pw\nCHAN Lobby\nTIMEKICK 1\n").config);
    UserRecord heir;
    heir.status = Regular;
    heir.set_main_nick("heir");
    heir.add_nick("heir");
    // The heir's record is the only one present, as a Regular, so it is designated once the bot
    // gets ops.
    parts.users().add_front(std::move(heir));

    FakeNetwork::Host host;
    // The connection stays open after its script; only on_idle below ends it.
    host.close_after_script = false;
    // The first session lists the channel and gives the bot ops. The second only names the bot, so
    // it brings no ops.
    host.sessions = {
        {"1007 CHANNEL \"Lobby\"\r\n1001 USER Bot 0000 [CHAT]\r\n1001 USER stayer 0000 [STAR]\r\n"
         "1001 USER heir 0000 [STAR]\r\n1009 USER Bot 0002\r\n"},
        {"2010 NAME Bot\r\n"},
    };
    fakes.network.hosts["sim"] = host;
    int idle_waits = 0;
    // While only one connection exists, each idle wait marks it closed by the server, which forces
    // a reconnect. On the second connection, SIGTERM stops run() after 170 idle waits in all.
    fakes.network.on_idle = [&] {
        ++idle_waits;
        if (fakes.network.connections.size() == 1) {
            fakes.network.connections[0]->closed_by_server = true;  // the first connection drops
        } else if (idle_waits > 170) {
            // Well past a timekick check, short of the idle limit.
            fakes.stop.signal = SIGTERM;
        }
    };
    bot.run();

    // The bot reconnected exactly once.
    ASSERT_EQ(fakes.network.connections.size(), 2u);
    const std::string first = fakes.network.connections[0]->sent;
    const std::string second = fakes.network.connections[1]->sent;
    EXPECT_NE(first.find("/designate heir\r\n"), std::string::npos) << first;
    EXPECT_NE(first.find("/m stayer Timekick warning"), std::string::npos) << first;
    // On the second connection the bot has no ops, so neither the timekick nor the designation
    // goes on.
    EXPECT_EQ(second.find("/kick"), std::string::npos) << second;
    EXPECT_EQ(second.find("/designate"), std::string::npos) << second;
    EXPECT_FALSE(parts.channel.bot_has_ops());
    // Both the designated member and every mark are gone after the reconnect.
    EXPECT_EQ(parts.channel.designated(), nullptr);
    EXPECT_TRUE(marked_members(parts).empty());
}

// ---- a name is listed once ----

TEST(DuplicateListing, ASecondListingOrJoinReplacesTheEntry) {
    // Each case repeats carol's report after she has been warned. The fields give what the single
    // entry holds afterwards.
    struct Case {
        const char* label;
        const char* second;  // the repeated report
        const char* name;    // the entry's name afterwards
        bool has_ops;
        int product;
    } cases[] = {
        {"second 1001", "1001 USER CAROL 0002 [SEXP]", "CAROL", true, 5},
        {"1002 without a leave", "1002 JOIN carol 0000 [DRTL]", "carol", false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A 10-minute limit warns 5 minutes before the kick, so 6 minutes in is past the warning.
        BotHarness h(config_with("TIMEKICK 10\n"));
        h.enter_home_channel();
        h.list_user("Bot", 2, "CHAT");
        h.list_user("carol", 0, "STAR");
        h.list_user("dave", 0, "STAR");
        h.fakes.clock.advance_seconds(6 * 60);
        h.tick();  // a check: carol is warned
        ASSERT_TRUE(h.parts->channel.find_member("carol")->warned);
        h.take_sent();
        // The steady time before the repeat, against which the entry's fresh listing time is
        // compared.
        const Ticks before = h.fakes.clock.steady;

        h.line(c.second);
        // There are still three entries (the bot, carol and dave): the repeat replaced carol
        // rather than adding her.
        ASSERT_EQ(h.parts->channel.members().size(), 3u);
        // The replaced entry is expected at the front of the members.
        const ChannelMember& front = h.parts->channel.members().front();
        EXPECT_EQ(front.name, c.name);
        EXPECT_EQ(front.has_ops, c.has_ops);
        EXPECT_EQ(front.product, c.product);
        EXPECT_FALSE(front.warned);          // counts as a rejoin
        EXPECT_GE(front.listed_at, before);  // a fresh time

        // A single leave removes carol completely, so no stale copy is left behind.
        h.line("1003 LEAVE carol 0000");
        EXPECT_EQ(h.parts->channel.find_member("carol"), nullptr);
        EXPECT_EQ(h.parts->channel.members().size(), 2u);
    }
}

// The heir joins a second time without leaving. The test then checks that no leftover entry keeps
// acting for the heir.
TEST(DuplicateListing, NoGhostKeepsTheHeirWhisperRightsOrTheCompany) {
    BotHarness h;
    h.add_record("heir", Operator);
    h.add_record("other", Regular);
    h.enter_home_channel();
    h.list_user("Bot", 0, "CHAT");
    h.list_user("other");
    h.list_user("heir");
    h.give_bot_ops();
    // The second report does not move the designation away from the heir.
    h.line("1002 JOIN heir 0000 [CHAT]");  // listed a second time
    EXPECT_EQ(designated_name(*h.parts), "heir");
    h.take_sent();

    // The heir leaves: the next best present member takes over, not a ghost.
    h.line("1003 LEAVE heir 0000");
    EXPECT_EQ(h.take_sent(), "/designate other\r\n");
    // An absent user's whisper is not obeyed.
    h.line("1004 WHISPER heir 0000 \"kick other\"");
    // Once heir has left, the whisper is logged and ignored, and no kick goes out.
    EXPECT_EQ(h.take_sent(), "");
    EXPECT_NE(h.take_console().find("***** whisper ignored\n"), std::string::npos);

    // Once the bot is alone without ops, it rejoins for them.
    h.line("1003 LEAVE other 0000");
    // The bot's flags drop to 0000, so it is now alone and without ops.
    h.line("1009 USER Bot 0000");
    h.take_sent();
    // As in the tick count of the rejoin test, the first tick sends nothing and the second sends
    // /rejoin.
    h.tick();
    h.tick();
    EXPECT_EQ(h.take_sent(), "/rejoin\r\n");
}

}  // namespace
}  // namespace channelbot::testing
