// iam, notmynick and the information commands.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/output.h"
#include "net/pacing.h"
#include "support/roster.h"
#include "support/test_helpers.h"

namespace channelbot::testing {
namespace {

using Names = std::vector<std::string>;

// Carl present, with no record yet.
const std::vector<RosterEntry> kPeople = {stranger("Carl")};

// ---- iam ----

TEST(CommandIam, Refusals) {
    Roster ch(kPeople);
    ch.h.add_record("Carl", Guest);
    // A missing name, even one with trailing blanks, gets a question back.
    EXPECT_EQ(whisper(ch.h, "Carl", "iam"), "/m Carl Who are you claiming to be?\r\n");
    EXPECT_EQ(whisper(ch.h, "Carl", "iam  "), "/m Carl Who are you claiming to be?\r\n");
    // Nora is present but has no record, so her whispers are ignored; talk reaches iam, which
    // finds no record to change.
    ch.h.list_user("Nora");
    // Talk from a user without a record gets the answer (whispers are not heard).
    EXPECT_EQ(talk(ch.h, "Nora", "!iam Carl"), "Sorry no entry on file...rejoin channel\r\n");
}

// Claiming one's own nick in any case makes it the main nick with its stored spelling. The nick
// list order stays the same, and the record is saved.
TEST(CommandIam, OwnNickBecomesTheMainNick) {
    Roster ch(kPeople);
    const UserRecord& carl = ch.h.add_record("Carl", Guest, {"carlos"});
    const int saves = database_saves(ch.h);
    EXPECT_EQ(whisper(ch.h, "Carl", "iam CARLOS"), "/m Carl Changed name to carlos\r\n");
    EXPECT_EQ(carl.main_nick(), "carlos");
    EXPECT_EQ(nicks_of(carl), (Names{"Carl", "carlos"}));
    EXPECT_EQ(database_saves(ch.h), saves + 1);

    // Claiming the main nick again changes nothing but still saves.
    EXPECT_EQ(whisper(ch.h, "Carl", "iam carlos"), "/m Carl Changed name to carlos\r\n");
    EXPECT_EQ(database_saves(ch.h), saves + 2);
    EXPECT_EQ(ch.h.database_file(), format_database(ch.h.parts->users()));
}

// Different known accounts block the move whether whispered or said. An unknown name gets the same
// refusal, and no record is added or changed.
TEST(CommandIam, AnotherAccountIsRefusedEvenWhenWhispered) {
    Roster ch(kPeople);
    const UserRecord& bob = ch.h.add_record("Bob", Regular);
    ch.h.parts->users().set_account(bob, 1234);
    const UserRecord& carl = ch.h.add_record("Carl", Guest);
    ch.h.parts->users().set_account(carl, 99);
    EXPECT_EQ(whisper(ch.h, "Carl", "iam Bob"),
              "/m Carl Use one of your nicks; !whois Carl to see them\r\n");
    EXPECT_EQ(talk(ch.h, "Carl", "!iam Nobody"),
              "Use one of your nicks; !whois Carl to see them\r\n");
    EXPECT_EQ(nicks_of(bob), (Names{"Bob"}));
    EXPECT_EQ(ch.h.parts->users().size(), 2u);
}

// With a shared account, Carl's nick moves to the front of Bob's record, Carl's emptied record is
// deleted, and the matching disowned entry on Bob's record is dropped.
TEST(CommandIam, MovesTheNickAndDeletesAnEmptiedRecord) {
    Roster ch(kPeople);
    UserRecord bob_draft = ch.h.record_named("Bob", Regular, {"bobby"});
    // These are disowned entries on the target record; "CARL" matches the moving nick without
    // regard to case and must go.
    bob_draft.add_disowned("CARL");
    bob_draft.add_disowned("other");
    const UserRecord& bob = ch.h.add_record(std::move(bob_draft));
    ch.h.parts->users().set_account(bob, 5);
    ch.h.parts->users().set_account(ch.h.add_record("Carl", Guest),
                                    5);  // one known account: one person

    EXPECT_EQ(whisper(ch.h, "Carl", "iam bobby"),
              "/m Carl You have been moved to Bob's database entry\r\n");
    EXPECT_EQ(main_nicks(*ch.h.parts), (Names{"Bob"}));
    EXPECT_EQ(nicks_of(bob), (Names{"Carl", "Bob", "bobby"}));
    EXPECT_EQ(disowned_of(bob), (Names{"other"}));
    EXPECT_EQ(ch.h.database_file(), format_database(ch.h.parts->users()));
    // Carl now speaks with Bob's standing.
    EXPECT_TRUE(
        ch.h.parts->users().has_status_at_least("Carl", Regular, ch.h.parts->session().own_name));
}

// When the moving nick was the main nick of a record with other nicks, that record stays, and its
// first remaining nick becomes the main nick.
TEST(CommandIam, MainNickMovesOnWhenTheCallerLeavesARecord) {
    Roster ch(kPeople);
    const UserRecord& bob = ch.h.add_record("Bob", Regular);
    ch.h.parts->users().set_account(bob, 7);
    const UserRecord& old = ch.h.add_record("Carl", Guest, {"chuck", "charles"});
    ch.h.parts->users().set_account(old, 7);

    EXPECT_EQ(whisper(ch.h, "Carl", "iam bob"),
              "/m Carl You have been moved to Bob's database entry\r\n");
    EXPECT_EQ(old.main_nick(), "chuck");
    EXPECT_EQ(nicks_of(old), (Names{"chuck", "charles"}));
    EXPECT_EQ(nicks_of(bob), (Names{"Carl", "Bob"}));
    EXPECT_EQ(ch.h.parts->users().size(), 2u);
}

// ---- notmynick ----

TEST(CommandNotmynick, Answers) {
    // notmynick with no word sends nothing. The speaker's current nick is refused even without a
    // record, any other name needs a record, and a nick not on the record is named back.
    Roster ch(kPeople);
    ch.h.add_record("Carl", Guest);
    // No word: no answer at all.
    EXPECT_EQ(whisper(ch.h, "Carl", "notmynick"), "");
    ch.h.list_user("Nora");
    // The nick in use, also for a caller without a record.
    EXPECT_EQ(talk(ch.h, "Nora", "!notmynick NORA"), "You are currently using that nick\r\n");
    EXPECT_EQ(talk(ch.h, "Nora", "!notmynick bob"), "Sorry no entry on file...rejoin channel\r\n");
    EXPECT_EQ(whisper(ch.h, "Carl", "notmynick Zed"),
              "/m Carl Zed is not listed as one of your nicks\r\n");
}

// Removing the main nick hands that role to the first remaining nick and puts the removed nick, in
// its stored spelling, at the front of the disowned list. Removing a plain nick adds it to the
// front the same way.
TEST(CommandNotmynick, MainNickGivesWayToTheFirstRemainingNick) {
    Roster ch(kPeople);
    UserRecord carl_draft = ch.h.record_named("Chuck", Guest, {"Carl", "charles"});
    carl_draft.add_disowned("older");
    const UserRecord& carl = ch.h.add_record(std::move(carl_draft));
    const int saves = database_saves(ch.h);

    EXPECT_EQ(whisper(ch.h, "Carl", "notmynick CHUCK"),
              "/m Carl Removed CHUCK from your list of nicks\r\n");
    EXPECT_EQ(carl.main_nick(), "Carl");
    EXPECT_EQ(nicks_of(carl), (Names{"Carl", "charles"}));
    EXPECT_EQ(disowned_of(carl), (Names{"Chuck", "older"}));
    EXPECT_EQ(database_saves(ch.h), saves + 1);

    EXPECT_EQ(whisper(ch.h, "Carl", "notmynick charles"),
              "/m Carl Removed charles from your list of nicks\r\n");
    EXPECT_EQ(carl.main_nick(), "Carl");
    EXPECT_EQ(disowned_of(carl), (Names{"charles", "Chuck", "older"}));
}

// ---- seen, allseen, whois ----

TEST(CommandSeen, Answers) {
    Roster ch(kPeople);
    ch.h.add_record("Carl", Guest);
    UserRecord bob_draft = ch.h.record_named("Bob", Regular, {"bobby"});
    // Last seen under bobby 3900 seconds ago.
    bob_draft.set_nicks({"bobby", "Bob"}, bob_draft.main_nick());
    ch.h.add_record(std::move(bob_draft));
    ch.h.add_record("alice", Guest);
    // Only alice is refreshed after 3900 seconds, so Bob's answer is 3900 seconds, which is 1 hr,
    // 5 min, and alice's is 0 sec.
    ch.h.fakes.clock.advance_seconds(3900);
    ch.h.parts->users().set_last_seen(*ch.h.parts->users().find_user("alice"),
                                      ch.h.fakes.clock.now);

    // Names are matched without regard to case. When the nick seen last differs from the main
    // nick, the answer gives that nick first and puts the main nick in brackets.
    struct Case {
        const char* label;
        const char* text;
        std::string sent;
    };
    // First: every line sent lets the paced clock run on.
    const Case cases[] = {
        {"same nick: no brackets", "seen ALICE",
         "/m Carl alice joined, left or talked 0 sec ago\r\n"},
        {"no name", "seen", "/m Carl You must supply the name of a player\r\n"},
        {"unknown", "seen Zed", "/m Carl Haven't ever noticed Zed.\r\n"},
        {"latest nick differs from the main nick", "seen BOB",
         "/m Carl bobby [Bob] joined, left or talked 1 hr, 5 min ago\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(whisper(ch.h, "Carl", c.text), c.sent);
    }
    // Said in the channel the pieces still form one line.
    EXPECT_EQ(talk(ch.h, "Carl", "!seen bob"),
              "bobby [Bob] joined, left or talked 1 hr, 5 min ago\r\n");
}

// allseen lists at most ten names, most recently seen first; a name whose latest nick differs from
// the main nick is shown as "latest/main".
TEST(CommandAllseen, TenMostRecentlySeen) {
    Roster ch(kPeople);
    ch.h.add_record("Carl", Guest);
    EXPECT_EQ(whisper(ch.h, "Carl", "allseen"), "/m Carl Last 10 I've seen: Carl\r\n");

    UserRecord bob_draft = ch.h.record_named("Bob", Regular, {"bobby"});
    bob_draft.set_nicks({"bobby", "Bob"}, bob_draft.main_nick());
    const UserRecord& bob = ch.h.add_record(std::move(bob_draft));
    ch.h.add_record("alice", Guest);
    // Touching Bob under "bobby" at his own time makes bobby his latest nick, so he is shown as
    // "bobby/Bob".
    ch.h.parts->users().touch_user(bob, "bobby", bob.last_seen);
    std::string expected = "/m Carl Last 10 I've seen: bobby/Bob alice Carl\r\n";
    EXPECT_EQ(whisper(ch.h, "Carl", "allseen"), expected);

    // 25 more records push the count past ten, so only the ten added last are listed, newest
    // first.
    for (int i = 0; i < 25; ++i) ch.h.add_record("u" + std::to_string(i), Guest);
    EXPECT_EQ(whisper(ch.h, "Carl", "allseen"),
              "/m Carl Last 10 I've seen: u24 u23 u22 u21 u20 u19 u18 u17 u16 u15\r\n");
}

// whois answers with the main nick, a standing letter, the account when set, and the nicks. A
// Banned record gets a second line naming who banned it and why, with "an operator" and "You are
// banned" when nothing was stored.
TEST(CommandWhois, Answers) {
    Roster ch(kPeople);
    ch.h.add_record("Carl", Guest);
    UserRecord bob = ch.h.record_named("Bob", Regular);
    // The account is set on the draft before it is added, instead of through set_account.
    bob.account = 1234;
    bob.set_nicks({"bobby", "Bob"}, "Bob");
    ch.h.add_record(std::move(bob));
    ch.h.add_record("Gus", Guest);
    ch.h.add_record("Bad", Banned, {"worse"});
    UserRecord evil_draft = ch.h.record_named("Evil", Banned);
    evil_draft.set_banned_by("Carl");
    evil_draft.set_ban_reason("spamming the channel");
    ch.h.add_record(std::move(evil_draft));

    struct Case {
        const char* label;
        const char* text;
        std::string sent;
    };
    const Case cases[] = {
        {"no name", "whois", "/m Carl You must supply the name of a player\r\n"},
        {"unknown", "whois Zed", "/m Carl Sorry, no match for Zed\r\n"},
        {"with account", "whois bobby", "/m Carl Bob (R 1234) uses nicks: bobby Bob\r\n"},
        {"without account", "whois gus", "/m Carl Gus (G) uses nicks: Gus\r\n"},
        {"banned without ban data", "whois worse",
         "/m Carl Bad (B) uses nicks: Bad worse\r\n"
         "/m Carl Bad was banned by an operator (You are banned)\r\n"},
        {"banned with ban data", "whois evil",
         "/m Carl Evil (B) uses nicks: Evil\r\n"
         "/m Carl Evil was banned by Carl (spamming the channel)\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(whisper(ch.h, "Carl", c.text), c.sent);
    }
}

// ---- who, operators, regulars, tagban, server ----

TEST(CommandWho, MembersNewestFirst) {
    Roster ch(kPeople);
    ch.h.add_record("Carl", Guest);
    ch.h.list_user("Dora");
    // Event 1002 makes Eve join last, so she leads the list, ahead of Dora and of Carl from the
    // roster.
    ch.h.line("1002 JOIN Eve 0000 [STAR]");
    ch.h.take_sent();
    EXPECT_EQ(whisper(ch.h, "Carl", "who"), "/m Carl I see: Eve Dora Carl\r\n");
}

// Operators and Masters are listed, Regulars and Guests are not. Ten names fill a line, and the
// eleventh starts a new line whose text begins with the blank that joins names.
TEST(CommandOperators, TenNamesALine) {
    struct Case {
        const char* label;
        int operators;
        bool whispered;
        std::string sent;
    };
    // Names come newest record first, so o9 leads when ten are added.
    const std::string ten = " o9 o8 o7 o6 o5 o4 o3 o2 o1 o0";
    const Case cases[] = {
        {"none", 0, true, "/m Carl Channel operators:\r\n"},
        {"one", 1, false, "Channel operators: o0\r\n"},
        {"exactly ten: no empty line", 10, true, "/m Carl Channel operators:" + ten + "\r\n"},
        {"eleven whispered: two whispers", 11, true,
         "/m Carl Channel operators: o10 o9 o8 o7 o6 o5 o4 o3 o2 o1\r\n/m Carl  o0\r\n"},
        {"eleven said: the second line begins with a blank", 11, false,
         "Channel operators: o10 o9 o8 o7 o6 o5 o4 o3 o2 o1\r\n o0\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Roster ch(kPeople);
        for (int i = 0; i < c.operators; ++i) {
            // Alternating Master and Operator shows that both standings are listed.
            ch.h.add_record("o" + std::to_string(i), i % 2 ? Master : Operator);
        }
        ch.h.add_record("Reg", Regular);
        ch.h.add_record("Carl", Guest);
        const std::string sent =
            c.whispered ? whisper(ch.h, "Carl", "operators") : talk(ch.h, "Carl", "!operators");
        EXPECT_EQ(sent, c.sent);
    }
}

// Only records that are exactly Regular and have a main nick are listed, newest first.
TEST(CommandRegulars, ExactlyRegularWithAMainNick) {
    Roster ch(kPeople);
    ch.h.add_record("Ollie", Operator);
    ch.h.add_record("Rita", Regular);
    add_record_without_main_nick(ch.h, "Ghost", Regular);
    ch.h.add_record("Rob", Regular);
    ch.h.add_record("Carl", Guest);
    EXPECT_EQ(whisper(ch.h, "Carl", "regulars"), "/m Carl Channel regulars: Rob Rita\r\n");
}

TEST(CommandTagban, ListsThePatterns) {
    // The patterns from both TAGBAN lines come back last first: -bad-, then [ZZ], then [XY].
    Roster ch(kPeople, config_with("TAGBAN [XY] [ZZ]\nTAGBAN -bad-\n"));
    ch.h.add_record("Carl", Guest);
    EXPECT_EQ(whisper(ch.h, "Carl", "tagban"), "/m Carl Tagbans are: -bad- [ZZ] [XY]\r\n");
}

TEST(CommandServer, NamesTheServerInUse) {
    Roster ch(kPeople);
    ch.h.add_record("Carl", Guest);
    EXPECT_EQ(whisper(ch.h, "Carl", "server"), "/m Carl I am currently using sim\r\n");

    // Before any server has been tried there is nothing to say.
    Roster offline({present("Carl", Guest)}, "NAME Bot\nPASS secret\nCHAN Lobby\n");
    // A raw whisper event is fed in before any server is tried; only its echo reaches the console.
    offline.h.line("1004 WHISPER Carl 0000 \"server\"");
    EXPECT_EQ(offline.h.take_console(), "Carl whispers 'server'\n");
}

// ---- say, about ----

TEST(CommandSay, SaysTheRestOfTheLineInTheChannel) {
    struct Case {
        const char* label;
        const char* text;
        std::string sent;
    };
    // The first blank after "say" is the separator, so the rest keeps its blanks: three blanks
    // leave two, and a lone blank leaves nothing. Nothing to say is answered by whisper, and
    // anything else is said as "NAME says: ...".
    const Case cases[] = {
        {"whispered say speaks in the channel", "say hello there", "Carl says: hello there\r\n"},
        {"leading spaces kept", "say   two", "Carl says:   two\r\n"},
        {"three spaces give two", "say   ", "Carl says:   \r\n"},
        {"one space is nothing", "say ", "/m Carl Yes but WHAT do you want to say?\r\n"},
        {"nothing", "say", "/m Carl Yes but WHAT do you want to say?\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Roster ch(kPeople);
        ch.h.add_record("Carl", Guest);
        EXPECT_EQ(whisper(ch.h, "Carl", c.text), c.sent);
    }
}

TEST(CommandAbout, FiveLinesEachWithItsPrefix) {
    Roster ch(kPeople);
    ch.h.add_record("Carl", Guest);
    // Every line of the fixed answer carries the whisper prefix.
    EXPECT_EQ(whisper(ch.h, "Carl", "about"),
              "/m Carl channelbot " CHANNELBOT_VERSION
              " - a channel guard\r\n"
              "/m Carl For more info on Corvane bots, see:\r\n"
              "/m Carl      https://channelbot.example.org/\r\n"
              "/m Carl Also see Dravel~'s Starcraft Page:\r\n"
              "/m Carl              https://channelbot.example.org/\r\n");
}

// ---- help ----

TEST(CommandHelp, ALongNameSplitsTheListIntoWholeWhispers) {
    Roster ch(kPeople);
    // "M" plus 119 'a's makes a 120-character name, long enough that a Master's list needs two
    // whispers.
    const std::string name = "M" + std::string(119, 'a');
    ch.h.add_record(name, Master);
    ch.h.list_user(name);
    ch.h.take_sent();
    const std::string sent = whisper(ch.h, name, "help");

    const std::string prefix = "/m " + name + " ";
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < sent.size();) {
        const std::size_t end = sent.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        lines.push_back(sent.substr(at, end - at));
        at = end + 2;
    }
    ASSERT_EQ(lines.size(), 2u);
    std::string words;
    for (const std::string& line : lines) {
        // Adding 2 counts the CRLF dropped when the lines were split.
        EXPECT_LE(line.size() + 2, kMaxServerLineBytes);
        ASSERT_EQ(line.substr(0, prefix.size()), prefix);
        // One blank after the prefix: no word is lost or doubled at the cut.
        EXPECT_NE(line[prefix.size()], ' ');
        // Joining the lines with single blanks must give back the full list in order.
        words += (words.empty() ? "" : " ") + line.substr(prefix.size());
    }
    EXPECT_EQ(words,
              "Commands (help WORD tells more): help iam notmynick seen allseen whois who "
              "operators regulars tagban server say about mail unban kick ban killuser designate "
              "meeting promote demote resign reload rehash shutdown");
}

}  // namespace
}  // namespace channelbot::testing
