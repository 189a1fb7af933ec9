/*
 * Feeds server event lines into a BotHarness and checks what the bot sends, logs and stores:
 * entering a channel, INFO lines, whois replies (which arrive as INFO text and can set an account
 * or merge records), ERROR and 1023 lines, and the NAME event with its away message. Each case
 * builds a fresh harness from its configuration, plays lines with h.line, then reads the sent and
 * console text and inspects the channel, user records and store through h.parts. take_sent and
 * take_console return what has gathered since the last call, so tests call them after setup to
 * clear its output before the line under test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "net/event_parser.h"
#include "support/test_helpers.h"

namespace channelbot::testing {
namespace {

// ---- entering a channel ----

TEST(ChannelEvents, EnteringAChannel) {
    struct Case {
        const char* label;
        std::string channel;
        bool home;
        std::string sent;
    } cases[] = {
        {"the primary channel", "Lobby", true, ""},
        {"a configured channel in another case", "bACKROOM", true, ""},
        {"a channel that is not configured", "Elsewhere", false, "/join Lobby\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The added CHAN line makes Backroom a second home channel; the "bACKROOM" case shows that
        // the match ignores case.
        BotHarness h(config_with("CHAN Backroom\n"));
        h.add_record("heir", Regular);
        // The bot first sits in another channel with ops and a designated heir, so that leaving it
        // can be seen to clear both.
        h.line("1007 CHANNEL \"Old Place\"");
        h.list_user("Bot", 2, "CHAT");
        h.list_user("heir");
        ASSERT_TRUE(h.parts->channel.bot_has_ops());
        ASSERT_NE(h.parts->channel.designated(), nullptr);
        h.take_sent();
        h.take_console();

        // The channel name comes in quotes, so names with spaces, like "Old Place", are whole.
        h.line("1007 CHANNEL \"" + c.channel + "\"");
        EXPECT_EQ(h.parts->channel.current_name(), c.channel);
        // Any line the bot sends also appears on the console, after the join notice; only a
        // channel that is not configured makes it send /join Lobby.
        EXPECT_EQ(h.take_console(), "Joined channel: " + c.channel + "\n" + c.sent);
        EXPECT_EQ(h.take_sent(), c.sent);
        EXPECT_EQ(h.parts->channel.in_home_channel(), c.home);
        // Members, ops and designation are reset on every channel change, home or not.
        EXPECT_TRUE(h.parts->channel.members().empty());
        EXPECT_FALSE(h.parts->channel.bot_has_ops());
        EXPECT_EQ(h.parts->channel.designated(), nullptr);
    }
}

// ---- informational lines and whois replies ----

TEST(ChannelEvents, InfoLinesAreLoggedExceptTheAwayReminder) {
    // Only the exact reminder text, in its exact case and without trailing blanks, is kept off the
    // console.
    struct Case {
        const char* label;
        std::string text;
        std::string console;
    } cases[] = {
        {"away reminder", "You are still marked as being away.", ""},
        {"away reminder in another case", "you are still marked as being away.",
         "INFO: you are still marked as being away.\n"},
        {"away reminder with more text", "You are still marked as being away. ",
         "INFO: You are still marked as being away. \n"},
        {"plain text", "There are 5 user accounts on this server.",
         "INFO: There are 5 user accounts on this server.\n"},
        {"empty text", "", "INFO: \n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        BotHarness h;
        h.line("1018 INFO \"" + c.text + "\"");
        EXPECT_EQ(h.take_console(), c.console);
        EXPECT_EQ(h.take_sent(), "");
    }
}

// Builds the INFO line that carries a whois reply, e.g. whois("Alice", "account #5") gives 1018
// INFO "Alice is logged on from account #5".
std::string whois(std::string_view name, std::string_view account_part) {
    return "1018 INFO \"" + std::string(name) + " is logged on from " + std::string(account_part) +
           "\"";
}

// None of these gives a usable account: a missing, non-numeric, zero or too-large number, or other
// words after "from"; a reply for an unknown nick adds a console warning.
TEST(ChannelEvents, WhoisRepliesThatChangeNothing) {
    struct Case {
        const char* label;
        std::string line;
        std::string extra_console;
    } cases[] = {
        {"account 1074922", whois("Alice", "account #1074922"), ""},
        {"no number after the mark", whois("Alice", "account #"), ""},
        {"letters after the mark", whois("Alice", "account #abc"), ""},
        {"account 0", whois("Alice", "account #0"), ""},
        {"other words after 'from'", whois("Alice", "somewhere #5"), ""},
        {"number too large", whois("Alice", "account #99999999999"), ""},
        {"no record", whois("Nobody", "account #5"),
         "******** Got a whois reply on Nobody, who has no entry\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        BotHarness h(config_with("GUESTMSG Hello %name\n"));
        const UserRecord& alice = h.add_record("Alice", Guest);
        // Empty also has account 0, so the "#0" case shows a zero account is not matched to a
        // record.
        const UserRecord& empty = h.add_record("Empty", Guest);  // account 0 as well
        h.line(c.line);
        // The expected console text is taken from parsing the same line, so only the "INFO: " echo
        // and the extra warning are checked here.
        const std::string text = std::get<event::Info>(parse_event_line(c.line)).text;
        EXPECT_EQ(h.take_console(), "INFO: " + text + "\n" + c.extra_console);
        EXPECT_EQ(h.take_sent(), "");
        EXPECT_EQ(alice.account, 0);
        EXPECT_EQ(empty.account, 0);
        EXPECT_EQ(h.parts->users().size(), 2u);
        EXPECT_EQ(database_saves(h), 0);
    }
}

TEST(ChannelEvents, FirstAccountForARecord) {
    struct Case {
        const char* label;
        std::string name;
        std::int32_t old_account;
        std::string sent;
    } cases[] = {
        {"greeted and given the account", "Alice", 0, "Hello Alice\r\n"},
        {"signed number after blanks", "Alice", 0, "Hello Alice\r\n"},
        {"tag banned name is not greeted", "Al[xy]", 0, ""},
        {"record that had another account is not greeted again", "Alice", 9, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        BotHarness h(config_with("GUESTMSG Hello %name\nTAGBAN [XY]\n"));
        h.parts->channel.bot_gained_ops();
        const UserRecord& r = h.add_record(c.name, Guest);
        h.parts->users().set_account(r, c.old_account);
        // The "signed" case is picked by its label prefix and shows that blanks and a plus sign
        // before the number still give 5.
        const std::string part =
            std::string(c.label).rfind("signed", 0) == 0 ? "account # +5" : "account #5";
        h.line(whois(c.name, part));
        // A greeting is sent only when the record had no account before and its name is not tag
        // banned by TAGBAN [XY].
        EXPECT_EQ(h.take_sent(), c.sent);
        // The account is set to 5 even over an older account of 9, and that change is saved once.
        EXPECT_EQ(r.account, 5);
        EXPECT_EQ(database_saves(h), 1);
        expect_database_current(h);
    }
}

TEST(ChannelEvents, WhoisOfTheRecordThatHoldsTheAccountChangesNothing) {
    // The reply names "alice" in lower case and still finds Alice's record; since it already holds
    // account 5, nothing is sent or saved.
    BotHarness h(config_with("GUESTMSG Hello %name\n"));
    h.parts->users().set_account(h.add_record("Alice", Guest), 5);
    h.parts->store.count_as_stored();
    h.line(whois("alice", "account #5"));
    EXPECT_EQ(h.take_sent(), "");
    EXPECT_EQ(database_saves(h), 0);
}

TEST(ChannelEvents, WhoisMergesIntoTheRecordThatHoldsTheAccount) {
    BotHarness h(config_with("GUESTMSG Hello %name\n"));
    const UserRecord& alicia = h.add_record("Alicia", Guest);
    h.parts->users().set_account(alicia, 5);
    h.add_record("Alice", Guest, {"Al"});
    h.line(whois("Alice", "account #5"));

    // Alice is absorbed into Alicia, which keeps its address, so the reference taken before the
    // merge still points at the merged record.
    ASSERT_EQ(h.parts->users().size(), 1u);
    const UserRecord& merged = h.parts->users().records().front();
    EXPECT_EQ(&merged, &alicia);
    EXPECT_EQ(merged.main_nick(), "Alicia");
    // The absorbed record's nicks come first and the holder's main nick stays main.
    EXPECT_EQ(nicks_of(merged), (std::vector<std::string>{"Alice", "Al", "Alicia"}));
    EXPECT_EQ(merged.account, 5);
    // The absorbed record had no account: the user is greeted under the
    // nick they use now.
    EXPECT_EQ(h.take_sent(), "[Alice] Hello Alicia\r\n");
    expect_database_current(h);
}

TEST(ChannelEvents, WhoisKeptApartRecords) {
    struct Case {
        const char* label;
        std::function<void(BotHarness&)> setup;  // records below Alice's own
        std::string merged_into;                 // "" when no merge happens
        std::string sent;
    } cases[] = {
        {"holder kept apart, a later record of the account takes Alice in",
         [](BotHarness& h) {
             // With Xavier and Oscar both holding account 5, Alice merges into Xavier and the
             // merged record takes Alice's Regular status.
             h.parts->users().set_account(h.add_record("Xavier", Guest), 5);
             h.parts->users().set_account(h.add_record("Oscar", Operator), 5);
         },
         "Xavier", "[Alice] Welcome back Xavier\r\n"},
        {"no record may take Alice in: the account is shared",
         [](BotHarness& h) { h.parts->users().set_account(h.add_record("Oscar", Operator), 5); },
         "", "Welcome back Alice\r\n"},
        {"disowned nick keeps a Guest holder apart",
         [](BotHarness& h) {
             UserRecord gina = h.record_named("Gina", Guest);
             // Gina disowns the nick alice, so her record does not take Alice in.
             gina.add_disowned("alice");
             h.parts->users().set_account(h.add_record(std::move(gina)), 5);
         },
         "", "Welcome back Alice\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        BotHarness h(config_with("GUESTMSG Hello %name\nREGULARMSG Welcome back %name\n"));
        c.setup(h);
        const UserRecord& alice = h.add_record("Alice", Regular);
        const std::size_t before = h.parts->users().size();
        h.line(whois("Alice", "account #5"));
        EXPECT_EQ(h.take_sent(), c.sent);
        // Without a merge the record count stays and one save is made; with one, the count drops
        // by one and Alice's nick finds the surviving record.
        if (c.merged_into.empty()) {
            EXPECT_EQ(h.parts->users().size(), before);
            EXPECT_EQ(alice.account, 5);
            EXPECT_EQ(database_saves(h), 1);
        } else {
            EXPECT_EQ(h.parts->users().size(), before - 1);
            const UserRecord* into = h.parts->users().find_user("Alice");
            ASSERT_NE(into, nullptr);
            EXPECT_EQ(into->main_nick(), c.merged_into);
            EXPECT_EQ(into->status, Regular);
        }
        expect_database_current(h);
    }
}

TEST(ChannelEvents, WhoisMergeOfATaggedNameEndsWithATagBan) {
    struct Case {
        const char* label;
        bool ops;
        std::string tail;
    } cases[] = {{"with ops", true, "/ban Al[xy] [XY] is tagbanned: Al[xy]\r\n"},
                 {"without ops", false, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        BotHarness h(config_with("TAGBAN [XY]\n"));
        // The conditional only chooses which ops state the bot starts in.
        c.ops ? h.parts->channel.bot_gained_ops() : h.parts->channel.bot_lost_ops();
        h.parts->users().set_account(h.add_record("Holder", Guest), 5);
        h.add_record("Al[xy]", Guest);
        // After the merge, the surviving record is caught by TAGBAN [XY] through the nick Al[xy];
        // a /ban goes out only when the bot has ops.
        h.line(whois("Al[xy]", "account #5"));
        EXPECT_EQ(h.parts->users().size(), 1u);
        EXPECT_EQ(h.take_sent(), c.tail);
    }
}

// ---- error, 1023 and name ----

TEST(ChannelEvents, ErrorAndEvent1023AreOnlyLogged) {
    BotHarness h;
    h.line("1019 ERROR \"That user is not logged on.\"");
    // For a 1023 line the console shows the name and the quoted text; the 0000 field is not
    // printed.
    h.line("1023 SOMETHING Carol 0000 \"some text\"");
    EXPECT_EQ(h.take_console(), "ERROR: That user is not logged on.\nCarol some text\n");
    EXPECT_EQ(h.take_sent(), "");
}

TEST(ChannelEvents, NameSetsTheAwayMessage) {
    struct Case {
        const char* label;
        std::string config;
        std::string sent;
    } cases[] = {
        {"no AWAY text", "", "/away [ Corvane BoT v 1.0 ] \r\n"},
        {"plain AWAY text", "AWAY gone fishing\n", "/away gone fishing [ Corvane BoT v1.0 ]  \r\n"},
        {"%name expands to nothing", "AWAY back soon %name!\n",
         "/away back soon ! [ Corvane BoT v1.0 ]  \r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        BotHarness h(config_with(c.config));
        h.line("2010 NAME Bot#2");
        // NAME changes only own_name; login_name keeps the name from the configuration.
        EXPECT_EQ(h.parts->session().own_name, "Bot#2");
        EXPECT_EQ(h.parts->session().login_name, "Bot");
        EXPECT_EQ(h.take_sent(), c.sent);
        EXPECT_EQ(h.take_console(), "NAME: Bot#2\n" + c.sent);
    }
}

TEST(ChannelEvents, NewNameIsRecognisedAsTheBot) {
    BotHarness h;
    h.enter_home_channel();
    h.line("2010 NAME Bot#2");
    // The USER line uses the new name in lower case and still counts as the bot, so its flag gives
    // the bot ops.
    h.line("1009 USER bot#2 0002");
    EXPECT_TRUE(h.parts->channel.bot_has_ops());
}

}  // namespace
}  // namespace channelbot::testing
