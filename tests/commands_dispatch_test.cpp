// Who is heard, where answers go, custom commands and the guard against
// lines that would reach the server as commands.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/pacing.h"
#include "support/roster.h"
#include "support/test_helpers.h"

namespace channelbot::testing {
namespace {

// The line the bot says in the channel for an unknown word; the whispered cases build their answer
// by putting "/m NAME " in front of this same text.
const std::string kUnrecognisedSaid =
    "Unrecognized command.  Whisper 'help' to me for a list of commands\r\n";

// A substring test for console output, used where other lines may be printed around the one being
// checked.
bool contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// Each Roster built from this list starts with Gina, a Guest, and Carl, an Operator, both present.
// Carl's Operator standing is why his "!kick Gina" and "!help" get an operator's answers.
const std::vector<RosterEntry> kPeople = {present("Gina", Guest), present("Carl", Operator)};

// ---- talk ----

TEST(CommandTalk, SpokenWordsAndTheirAnswers) {
    // label names the case in the failure trace, text is what Carl says, and sent is everything
    // the bot sends in reply, or empty when it stays silent.
    struct Case {
        const char* label;
        const char* text;
        std::string sent;
    };
    // Only a single leading '!' followed by a known word gets an answer. Bare words, "!!", a lone
    // '!' and blank lines are ordinary talk. Blanks before and between words are skipped, but a
    // tab is not a separator, so "seen\tGina" is one unknown word. The kick case sends two lines:
    // the server command, then the spoken report.
    const Case cases[] = {
        {"command word in any case", "!KICK Gina", "/kick Gina\r\nKicked Gina\r\n"},
        {"leading spaces before the word", "   !seen Gina",
         "Gina joined, left or talked 0 sec ago\r\n"},
        {"spaces between the words", "!seen    Gina", "Gina joined, left or talked 0 sec ago\r\n"},
        {"a tab is part of the word", "!seen\tGina", kUnrecognisedSaid},
        {"help for an operator", "!help",
         "Commands (help WORD tells more): help iam notmynick seen allseen whois who operators "
         "regulars tagban server say about mail unban kick ban killuser designate meeting\r\n"},
        {"help on one command", "!help SEEN", "seen NAME: when NAME was last seen\r\n"},
        {"help on no command", "!help dance", "No command dance; help alone lists them\r\n"},
        {"bare help is talk", "help", ""},
        {"ordinary talk", "hello all", ""},
        {"a lone !", "!", ""},
        {"two !", "!!kick Gina", ""},
        {"unknown word", "!dance", kUnrecognisedSaid},
        {"allseen has no spoken form", "!allseen", kUnrecognisedSaid},
        {"empty line", "", ""},
        {"only spaces", "   ", ""},
    };
    // Each case gets a fresh Roster, so a kick or any other change made by one case cannot affect
    // the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Roster ch(kPeople);
        EXPECT_EQ(talk(ch.h, "Carl", c.text), c.sent);
    }
}

// Talk heard in a channel other than the home one is echoed to the console, but it is neither
// answered nor counted as a sighting of the speaker.
TEST(CommandTalk, NotHeardOutsideTheHomeChannel) {
    BotHarness h;
    // Event 1007 puts the bot in a channel whose name differs from the configured home channel.
    h.line("1007 CHANNEL \"Elsewhere\"");
    const UserRecord& carl = h.add_record("Carl", Operator);
    // last_seen is read before 30 seconds pass, so any refresh would make the later value differ
    // from it.
    const Ticks before = carl.last_seen;
    h.fakes.clock.advance_seconds(30);
    // These calls drain what the setup sent and printed, so the checks below see only the reaction
    // to the one spoken line.
    h.take_sent();
    h.take_console();

    EXPECT_EQ(talk(h, "Carl", "!kick Gina"), "");
    EXPECT_EQ(h.take_console(), "Carl says '!kick Gina'\n");
    EXPECT_EQ(carl.last_seen, before);
}

// Each line of talk from a known nick refreshes the record and writes the database at once, one
// save per line.
TEST(CommandTalk, KnownSpeakerIsRefreshedAndSavedOnEveryLine) {
    Roster ch(kPeople);
    ch.h.add_record("Bob", Regular, {"bobby"});
    // The clock moves on, so a refreshed last_seen can be told apart from the value set when the
    // record was added.
    ch.h.fakes.clock.advance_seconds(60);
    const int saves = database_saves(ch.h);

    EXPECT_EQ(talk(ch.h, "BOBBY", "nice weather"), "");
    const UserRecord& bob = ch.h.parts->users().records().front();
    EXPECT_EQ(bob.main_nick(), "Bob");
    // The spoken spelling "BOBBY" replaces "bobby" and moves to the front of the nick list, while
    // the main nick stays "Bob".
    EXPECT_EQ(nicks_of(bob), (std::vector<std::string>{"BOBBY", "Bob"}));
    EXPECT_EQ(bob.last_seen, ch.h.fakes.clock.now);
    EXPECT_EQ(database_saves(ch.h), saves + 1);
    // The saved file must equal a fresh formatting of the records, which shows the save carried
    // the refreshed values.
    EXPECT_EQ(ch.h.database_file(), format_database(ch.h.parts->users()));

    // A speaker without a record is not given one by talking.
    EXPECT_EQ(talk(ch.h, "Stranger", "hi"), "");
    EXPECT_EQ(ch.h.parts->users().find_user("Stranger"), nullptr);
    // Talk from the stranger causes no extra save.
    EXPECT_EQ(database_saves(ch.h), saves + 1);
}

// For each kind of ignored speaker, the test checks whether the refusal is logged and whether the
// record is still refreshed and saved.
TEST(CommandTalk, IgnoredSpeakers) {
    struct Case {
        const char* label;
        const char* config_extra;
        int status;  // -1: no record
        const char* product;
        bool logged;     // "***** talk ignored"
        bool refreshed;  // the record was touched and saved
    };
    // A demo client is ignored before its record is touched. Banned, tag-banned and barred-product
    // speakers are logged as ignored but still refreshed. Under IGNOREGUESTS a Guest is refreshed
    // but ignored without a log line, and a speaker with no record is neither logged nor saved.
    const Case cases[] = {
        {"demo client", "", Regular, "DSHR", true, false},
        {"banned record", "", Banned, "STAR", true, true},
        {"tag-banned name", "TAGBAN [XY]\n", Guest, "STAR", true, true},
        {"barred product", "BANCHAT\n", Guest, "CHAT", true, true},
        {"guest while guests are ignored", "IGNOREGUESTS\n", Guest, "STAR", false, true},
        {"no record while guests are ignored", "IGNOREGUESTS\n", -1, "STAR", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        BotHarness h(config_with(c.config_extra));
        h.enter_home_channel();
        // The name carries "[xy]", which the "TAGBAN [XY]" case matches without regard to case; in
        // the other cases the tag has no effect.
        const std::string name = "ab[xy]cd";
        // A negative status leaves the speaker without a record.
        if (c.status >= 0) h.add_record(name, c.status);
        h.list_user(name, 0, c.product);
        h.take_sent();
        h.take_console();
        // Ten seconds pass, so a refreshed last_seen equals the new now and an untouched one does
        // not.
        h.fakes.clock.advance_seconds(10);
        const int saves = database_saves(h);

        EXPECT_EQ(talk(h, name, "!seen Gina"), "");
        EXPECT_EQ(contains(h.take_console(), "***** talk ignored\n"), c.logged);
        EXPECT_EQ(database_saves(h), saves + (c.refreshed ? 1 : 0));
        // The check runs only when a record exists; the no-record case has nothing to compare.
        if (const UserRecord* r = h.parts->users().find_user(name)) {
            EXPECT_EQ(r->last_seen == h.fakes.clock.now, c.refreshed);
        }
    }
}

// IGNOREGUESTS silences only Guests: Rita's whois as a Regular is answered, while the same request
// from the Guest Gina gets nothing.
TEST(CommandTalk, RegularIsHeardWhileGuestsAreIgnored) {
    Roster ch(kPeople, config_with("IGNOREGUESTS\n"));
    ch.h.add_record("Rita", Regular);
    EXPECT_EQ(talk(ch.h, "Rita", "!whois Gina"), "Gina (G) uses nicks: Gina\r\n");
    EXPECT_EQ(talk(ch.h, "Gina", "!whois Gina"), "");
}

TEST(CommandTalk, WhisperbackSendsSpokenAnswersByWhisper) {
    // WHISPERBACK lists the words whose spoken answers are whispered to the speaker. The list
    // matches "seen" against "!SEEN" without regard to case.
    Roster ch(kPeople, config_with("WHISPERBACK seen dance help\n"));
    EXPECT_EQ(talk(ch.h, "Carl", "!SEEN Gina"),
              "/m Carl Gina joined, left or talked 0 sec ago\r\n");
    // Lines said in the channel by nature stay there.
    EXPECT_EQ(talk(ch.h, "Carl", "!dance"), kUnrecognisedSaid);
    // help is on the list, so its help text also goes by whisper.
    EXPECT_EQ(talk(ch.h, "Carl", "!help whois"),
              "/m Carl whois NAME: main nick, status, account and nicks of NAME\r\n");
    // Server commands never carry the prefix.
    EXPECT_EQ(talk(ch.h, "Carl", "!whois Gina"), "Gina (G) uses nicks: Gina\r\n");
}

// ---- whisper ----

TEST(CommandWhisper, FiltersBeforeAnyCommand) {
    struct Case {
        const char* label;
        const char* name;
        const char* text;
        std::string console;  // what was printed besides the echo of what was sent
        std::string sent = "";
    };
    // A whisper starting with "Corvane bot " in any case comes from another bot and is dropped
    // without any console line; without the trailing blank, the same text is an ordinary unknown
    // command. Whispers under the bot's own name, and whispers that begin like its own
    // unrecognised answer, are only echoed, so that answer whispered back is not answered again.
    // Someone outside the channel is logged as ignored, even for unban followed by a name.
    const Case cases[] = {
        {"another bot", "Carl", "Corvane bot 1.0 here", ""},
        {"another bot in other case", "Carl", "cORVANE BOT seen Gina", ""},
        {"prefix without its blank is heard", "Carl", "Corvane bot",
         "Carl whispers 'Corvane bot'\n", "/m Carl " + kUnrecognisedSaid},
        {"its own name", "BOT", "seen Gina", "BOT whispers 'seen Gina'\n"},
        {"an unrecognised answer coming back", "Carl", "unrecognized COMMAND.  Whisper",
         "Carl whispers 'unrecognized COMMAND.  Whisper'\n"},
        {"not in the channel", "Rita", "seen Gina",
         "Rita whispers 'seen Gina'\n***** whisper ignored\n"},
        {"unban with a word, from outside", "Rita", "unban Rita",
         "Rita whispers 'unban Rita'\n***** whisper ignored\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Rita has a Regular record but is not in the channel, which the last two cases need.
        Roster ch(kPeople);
        ch.h.add_record("Rita", Regular);
        EXPECT_EQ(whisper(ch.h, c.name, c.text), c.sent);
        // The console holds the echo of the whisper, then any log line, then a copy of whatever
        // was sent.
        EXPECT_EQ(ch.h.take_console(), c.console + c.sent);
    }
}

// A bare "unban" is heard from outside the channel for Rita's Regular record, but not for Gus's
// Guest one.
TEST(CommandWhisper, BareUnbanIsHeardFromOutsideTheChannel) {
    Roster ch(kPeople);
    ch.h.add_record("Rita", Regular);
    // The case of the word does not matter. The answer is the server's unban command for the
    // caller's own name, followed by a whisper confirming it.
    EXPECT_EQ(whisper(ch.h, "Rita", "UNBAN"), "/unban Rita\r\n/m Rita OK you are unbanned\r\n");
    // A guest outside is still not heard: no record of standing.
    ch.h.add_record("Gus", Guest);
    EXPECT_EQ(whisper(ch.h, "Gus", "unban"), "");
    EXPECT_TRUE(contains(ch.h.take_console(), "***** whisper ignored\n"));
}

// Whispers received while the bot is in another channel are not obeyed; even a Master's shutdown
// requests no exit.
TEST(CommandWhisper, NotHeardOutsideTheHomeChannel) {
    BotHarness h;
    h.line("1007 CHANNEL \"Elsewhere\"");
    h.add_record("Carl", Master);
    h.list_user("Carl");
    h.take_sent();
    h.take_console();
    EXPECT_EQ(whisper(h, "Carl", "shutdown"), "");
    EXPECT_FALSE(h.parts->exit.requested().has_value());
}

// Every listed kind of whisperer is logged as ignored and gets nothing; a demo client is ignored
// even with a Regular record.
TEST(CommandWhisper, IgnoredWhisperers) {
    struct Case {
        const char* label;
        const char* config_extra;
        int status;
        const char* product;
    };
    const Case cases[] = {
        {"demo client, even a regular", "", Regular, "DSHR"},
        {"guest while guests are ignored", "IGNOREGUESTS\n", Guest, "STAR"},
        {"tag-banned guest", "TAGBAN [XY]\n", Guest, "STAR"},
        {"guest with a barred product", "BANCHAT\n", Guest, "CHAT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        BotHarness h(config_with(c.config_extra));
        h.enter_home_channel();
        // "ab[xy]" both matches the TAGBAN pattern and is the name asked about in the seen
        // request.
        h.add_record("ab[xy]", c.status);
        h.list_user("ab[xy]", 0, c.product);
        h.take_sent();
        h.take_console();
        EXPECT_EQ(whisper(h, "ab[xy]", "seen ab[xy]"), "");
        EXPECT_TRUE(contains(h.take_console(), "***** whisper ignored\n"));
    }
}

// Unlike talk, a whisper leaves last_seen and the saved file alone.
TEST(CommandWhisper, NeverRefreshesOrSaves) {
    Roster ch(kPeople);
    // 100 seconds pass, so seen reports "1 min, 40 sec" for Gina, whose time was set by the
    // roster, and so any refresh of Carl would show.
    ch.h.fakes.clock.advance_seconds(100);
    const int saves = database_saves(ch.h);
    const Ticks before = ch.h.parts->users().find_user("Carl")->last_seen;
    EXPECT_EQ(whisper(ch.h, "Carl", "seen Gina"),
              "/m Carl Gina joined, left or talked 1 min, 40 sec ago\r\n");
    EXPECT_EQ(ch.h.parts->users().find_user("Carl")->last_seen, before);
    EXPECT_EQ(database_saves(ch.h), saves);
}

// TALKBACK lists the whispered words whose answers are said in the channel; whois is not listed,
// so its answer stays a whisper.
TEST(CommandWhisper, TalkbackSaysTheAnswerInTheChannel) {
    Roster ch(kPeople, config_with("TALKBACK seen\n"));
    EXPECT_EQ(whisper(ch.h, "Carl", "seen Gina"), "Gina joined, left or talked 0 sec ago\r\n");
    EXPECT_EQ(whisper(ch.h, "Carl", "whois Gina"), "/m Carl Gina (G) uses nicks: Gina\r\n");
}

// Any whispered line starting with '!', known word or not, gets the same reminder instead of a
// command.
TEST(CommandWhisper, ExclamationMarkIsRefused) {
    Roster ch(kPeople);
    EXPECT_EQ(whisper(ch.h, "Carl", "!kick Gina"),
              "/m Carl Don't use '!' in front of whispered commands\r\n");
    EXPECT_EQ(whisper(ch.h, "Carl", "!nonsense"),
              "/m Carl Don't use '!' in front of whispered commands\r\n");
}

// A name of kMaxNameLength 'M's makes the "/m NAME " prefix as long as it can be, and a Master
// sees every command, so the help list must be split.
TEST(CommandWhisper, HelpListsInLinesThatFitTheServer) {
    // A caller with a name of the longest kind and every command to list.
    const std::string name(kMaxNameLength, 'M');
    Roster ch(kPeople);
    ch.h.add_record(name, Master);
    ch.h.list_user(name);
    const std::string sent = whisper(ch.h, name, "help");
    std::vector<std::string> lines;
    // This loop splits the sent text into lines, each kept with its CRLF; adding 2 to the find
    // result steps past the terminator.
    for (std::size_t at = 0; at < sent.size();) {
        const std::size_t end = sent.find("\r\n", at) + 2;
        lines.push_back(sent.substr(at, end - at));
        at = end;
    }
    // At this name length, the whole list needs exactly two whispers.
    ASSERT_EQ(lines.size(), 2u) << sent;
    std::string words;
    for (const std::string& l : lines) {
        // Each line, CRLF included, must fit the server's limit.
        EXPECT_LE(l.size(), kMaxServerLineBytes) << l;
        EXPECT_EQ(l.rfind("/m " + name + " ", 0), 0u) << l;
        // Each piece is kept from the blank after the name up to the CRLF: it starts at 3 + name
        // length and drops 2 more bytes at the end. Because every piece begins with its blank,
        // joining the pieces never glues two words together.
        words += l.substr(3 + name.size(), l.size() - 5 - name.size());
    }
    // shutdown is absent from an Operator's list but must appear in a Master's.
    EXPECT_NE(words.find(" shutdown"), std::string::npos) << words;
    // The middle of the list must arrive in order, with single blanks between words.
    EXPECT_NE(words.find("about mail unban kick"), std::string::npos) << words;
}

// Unrecognised whispers from one sender are answered three times in a row. After that they are
// dropped until another sender's unrecognised word starts a new run.
TEST(CommandWhisper, RepeatLimiterAnswersThreeTimesInARow) {
    Roster ch(kPeople);
    const std::string answer = "/m Carl " + kUnrecognisedSaid;
    EXPECT_EQ(whisper(ch.h, "Carl", "dance"), answer);
    EXPECT_EQ(whisper(ch.h, "Carl", "dance"), answer);
    // A recognised command in between does not reset the count.
    EXPECT_EQ(whisper(ch.h, "Carl", "who"), "/m Carl I see: Carl Gina\r\n");
    // dance, dance and now jump make three unrecognised whispers in the run; the who between them
    // did not count.
    EXPECT_EQ(whisper(ch.h, "Carl", "jump"), answer);
    // This is the fourth unrecognised whisper in the run, so it gets silence.
    EXPECT_EQ(whisper(ch.h, "Carl", "dance"), "");
    EXPECT_EQ(whisper(ch.h, "Carl", "dance"), "");
    // Somebody else's unrecognised word starts a new run.
    EXPECT_EQ(whisper(ch.h, "Gina", "dance"), "/m Gina " + kUnrecognisedSaid);
    // Carl's count started again after Gina's word, so he is answered.
    EXPECT_EQ(whisper(ch.h, "Carl", "dance"), answer);
    // Compared exactly: another spelling of the name counts as another sender.
    EXPECT_EQ(whisper(ch.h, "CARL", "dance"), "/m CARL " + kUnrecognisedSaid);
}

// ---- custom commands ----

TEST(CommandCustom, SpokenAndWhisperedAnswers) {
    // said is what the caller says and whispered is what the caller whispers; each is followed by
    // the full text the bot is expected to send.
    struct Case {
        const char* label;
        const char* config;
        const char* caller;
        const char* said;
        std::string said_answer;
        const char* whispered;
        std::string whispered_answer;
    };
    // Each COMMAND line gives a word followed by braced templates, and each template becomes one
    // line of the answer. The cases show %name as the caller, %1 as the second word after the
    // command ("please" in "Gina please"), and %bot and %chan as the bot and channel names. A
    // custom word replaces a built-in such as kick, a template written by the owner may start with
    // '/', and a later COMMAND line for the same word wins.
    const Case cases[] = {
        {"replaces a built-in in both forms",
         "COMMAND kick {No kicking here, %name} {Ask %1 nicely}\n", "Carl", "!kick Gina please",
         "No kicking here, Carl\r\nAsk please nicely\r\n", "KICK Gina please",
         "/m Carl No kicking here, Carl\r\n/m Carl Ask please nicely\r\n"},
        {"spoken help, with whisperback and talkback",
         "COMMAND help {Ask %bot in %chan}\nWHISPERBACK help\nTALKBACK help\n", "Gina", "!help",
         "/m Gina Ask Bot in Lobby\r\n", "help", "Ask Bot in Lobby\r\n"},
        {"the owner's template may be a command", "COMMAND wave {/me waves at %name}\n", "Gina",
         "!wave", "/me waves at Gina\r\n", "wave", "/m Gina /me waves at Gina\r\n"},
        {"a command without templates sends nothing", "COMMAND quiet\n", "Gina", "!quiet", "",
         "quiet", ""},
        {"of two lines for one word the later answers",
         "COMMAND rules {Be kind}\nCOMMAND rules {No spam} {No flooding}\n", "Gina", "!rules",
         "No spam\r\nNo flooding\r\n", "rules", "/m Gina No spam\r\n/m Gina No flooding\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Roster ch(kPeople, config_with(c.config));
        EXPECT_EQ(talk(ch.h, c.caller, c.said), c.said_answer);
        EXPECT_EQ(whisper(ch.h, c.caller, c.whispered), c.whispered_answer);
        // The built-in kick never ran: Gina keeps her Guest standing.
        EXPECT_EQ(ch.record("Gina").status, Guest);
    }
}

// A COMMAND line for about is ignored; the built-in answer still starts with its usual first line.
TEST(CommandCustom, AboutCannotBeReplaced) {
    Roster ch(kPeople, config_with("COMMAND about {mine}\n"));
    // The version macro is joined to the surrounding literals at compile time.
    const std::string first = "channelbot " CHANNELBOT_VERSION " - a channel guard\r\n";
    EXPECT_EQ(talk(ch.h, "Gina", "!about").substr(0, first.size()), first);
}

// With words alpha(0) beta(1) gamma(2), %rest here yields everything after gamma, with the double
// blank kept.
TEST(CommandCustom, WordsDoNotOutliveTheirLine) {
    Roster ch(kPeople, config_with("COMMAND pick {%0 and %2, then %rest}\n"));
    EXPECT_EQ(talk(ch.h, "Gina", "!pick alpha beta gamma delta  epsilon"),
              "alpha and gamma, then delta  epsilon\r\n");
    // Every argument slot is cleared once the line is answered, so the words cannot leak into a
    // later template.
    for (const auto& slot : ch.h.parts->templates.args().slots) EXPECT_FALSE(slot.has_value());
}

// User-supplied words can make a custom answer begin with '/', which, said in the channel, would
// be a server command. Such a line is refused and logged, whether the words come from %rest, from
// %rest with the leading blanks skipped, or from a numbered word.
TEST(CommandCustom, UserWordsNeverMakeAServerCommand) {
    Roster ch(kPeople, config_with("COMMAND echo {%rest}\nCOMMAND greet {%0 is welcome}\n"));
    struct Case {
        const char* label;
        const char* text;
    };
    const Case cases[] = {
        {"rest", "!echo /ban victim"},
        {"rest after blanks", "!echo    /designate Gina"},
        {"numbered word", "!greet /kick"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string sent = talk(ch.h, "Gina", c.text);
        EXPECT_FALSE(sent_a_command_line(sent)) << sent;
        EXPECT_EQ(sent, "");
        EXPECT_TRUE(contains(ch.h.take_console(), "Refused to say a line for Gina"));
    }
    // Gina's standing is unchanged by any of the refused lines.
    EXPECT_EQ(ch.h.parts->users().find_user("Gina")->status, Guest);
    // Whispered back to the caller the same words are harmless.
    EXPECT_EQ(whisper(ch.h, "Gina", "echo /ban victim"), "/m Gina /ban victim\r\n");
    // Ordinary words still go through.
    EXPECT_EQ(talk(ch.h, "Gina", "!echo hello /there"), "hello /there\r\n");
}

// The console shows the echo of the spoken line and then the refusal naming the caller, with
// nothing sent in between.
TEST(CommandCustom, RefusalIsLoggedNamingTheCaller) {
    Roster ch(kPeople, config_with("COMMAND echo {%rest}\n"));
    EXPECT_EQ(talk(ch.h, "Gina", "!echo /ban Carl"), "");
    EXPECT_EQ(ch.h.take_console(),
              "Gina says '!echo /ban Carl'\n"
              "Refused to say a line for Gina: it would begin with \"/\"\n");
}

// ---- the same guard for built-in answers ----

TEST(CommandGuard, BuiltinAnswerStartingWithUserWordsIsRefused) {
    Roster ch(kPeople);
    // notmynick's answer begins with the word typed, so "/ban Carl" would lead the channel line,
    // and the line is refused.
    EXPECT_EQ(talk(ch.h, "Gina", "!notmynick /ban Carl"), "");
    EXPECT_TRUE(contains(ch.h.take_console(),
                         "Refused to say a line for Gina: it would begin with \"/\"\n"));
    // Whispered, the same answer is only a whisper.
    EXPECT_EQ(whisper(ch.h, "Gina", "notmynick /ban"),
              "/m Gina /ban is not listed as one of your nicks\r\n");
}

// With ops, the ban goes out as one server line whose reason text carries the name. The spoken
// report puts "Banned" before the name, so the typed "/designate" never starts a line of its own.
TEST(CommandGuard, BanOfAnUnknownNameNeverLetsTheNameBeginALine) {
    Roster ch(kPeople);
    // The bot needs ops for the ban line to be sent; the setup output is then drained.
    ch.h.give_bot_ops();
    ch.h.take_sent();
    // The ban line is the operator's own command; no answer begins with the
    // typed name, which would make it a second one.
    EXPECT_EQ(talk(ch.h, "Carl", "!ban /designate"),
              "/ban /designate Carl banned /designate: You are banned\r\nBanned /designate\r\n");
}

}  // namespace
}  // namespace channelbot::testing
