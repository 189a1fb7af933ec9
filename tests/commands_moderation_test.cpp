// kick, ban, unban, killuser, designate, promote, demote and meeting.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/roster.h"
#include "support/test_helpers.h"

namespace channelbot::testing {
namespace {

using Names = std::vector<std::string>;

// Every Roster in this file is built from this list. Gina, Olga and Mark are present in the
// channel; Rita is only on record. Gina also answers to "gigi".
const std::vector<RosterEntry> kPeople = {
    present("Gina", Guest, {"gigi"}),
    known("Rita", Regular),
    present("Olga", Operator),
    present("Mark", Master),
};

// A Banned record of `name`, banned by Olga for spam.
const UserRecord& add_banned(Roster& ch, std::string_view name,
                             std::initializer_list<std::string_view> other_nicks = {}) {
    // The record is built and its ban fields are set before it is stored. Callers keep the
    // returned reference and read it after later commands, to see what those commands did to the
    // stored record.
    UserRecord draft = ch.h.record_named(name, Banned, other_nicks);
    draft.set_banned_by("Olga");
    draft.set_ban_reason("spam");
    return ch.h.add_record(std::move(draft));
}

struct Case {
    const char* label;
    const char* caller;
    const char* text;  // whispered
    std::string sent;
};

// The label is traced so that a failing comparison names its case.
void expect_answer(Roster& ch, const Case& c) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(whisper(ch.h, c.caller, c.text), c.sent);
}

// Each case in a channel of its own.
void run_cases(const std::vector<Case>& cases, bool with_ops = false) {
    // A fresh Roster per case keeps one case's bans, promotions or kills out of the next.
    // `with_ops` gives the bot channel operator status first.
    for (const Case& c : cases) {
        Roster ch(kPeople);
        if (with_ops) ch.ops();
        expect_answer(ch, c);
    }
}

// "Kick whom?" is checked before the caller's rights, so even the guest Gina gets it. Names match
// without regard to case ("OLGA"). A name that is absent or unknown is still kicked, and
// everything after the name goes into the /kick line verbatim as the reason, double blanks
// included.
TEST(CommandKick, Answers) {
    run_cases({
        {"no target", "Olga", "kick", "/m Olga Kick whom?\r\n"},
        {"no target is asked before rights", "Gina", "kick", "/m Gina Kick whom?\r\n"},
        {"the bot itself", "Olga", "kick bot", "/m Olga Can't kick an operator\r\n"},
        {"an operator", "Mark", "kick OLGA now", "/m Mark Can't kick an operator\r\n"},
        {"a regular may be kicked", "Olga", "kick Rita", "/kick Rita\r\n/m Olga Kicked Rita\r\n"},
        {"absent and unknown names too", "Olga", "kick Zed", "/kick Zed\r\n/m Olga Kicked Zed\r\n"},
        {"the whole rest is the reason", "Olga", "kick Gina  stop  that now",
         "/kick Gina  stop  that now\r\n/m Olga Kicked Gina\r\n"},
    });
}

// The bot has no operator status here, so no /ban line goes out; only the record changes. The
// reason falls back to "You are banned", the database is saved exactly once, and the file matches
// a fresh format of the records.
TEST(CommandBan, RecordWithoutOperatorRights) {
    Roster ch(kPeople);
    const int saves = database_saves(ch.h);
    EXPECT_EQ(whisper(ch.h, "Olga", "ban gigi"), "/m Olga Banned gigi\r\n");
    const UserRecord& gina = ch.record("Gina");
    EXPECT_EQ(gina.status, Banned);
    EXPECT_EQ(gina.banned_by(), "Olga");
    EXPECT_EQ(gina.ban_reason(), "You are banned");
    EXPECT_EQ(database_saves(ch.h), saves + 1);
    EXPECT_EQ(ch.h.database_file(), format_database(ch.h.parts->users()));
}

TEST(CommandBan, RecordWithOperatorRights) {
    Roster ch(kPeople);
    ch.ops();
    // The banner is the caller's main nick; the reason is the whole rest.
    UserRecord olga = ch.record("Olga");
    olga.add_nick("olgie");
    ch.h.parts->users().remove(ch.record("Olga"));
    ch.h.add_record(std::move(olga));
    // Puts "olgie" in the channel so that the whisper comes from a present nick.
    ch.h.list_user("olgie");
    ch.h.take_console();
    // The /ban line keeps the name as typed ("GIGI") and names the caller's main nick as the
    // banner and the target's main nick, Gina.
    EXPECT_EQ(whisper(ch.h, "olgie", "ban GIGI go away  now"),
              "/ban GIGI Olga banned Gina: go away  now\r\n/m olgie Banned GIGI\r\n");
    // The log reads in the order the command did things, although its lines
    // went out only once it had finished.
    EXPECT_NE(ch.h.take_console().find("/ban GIGI Olga banned Gina: go away  now\r\n"
                                       "****** Banned GIGI ******\n"
                                       "/m olgie Banned GIGI\r\n"),
              std::string::npos);

    // Banned again: who and why are replaced.
    EXPECT_EQ(whisper(ch.h, "Mark", "ban Gina"),
              "/ban Gina Mark banned Gina: You are banned\r\n/m Mark Banned Gina\r\n");
    // The second ban overwrites the banner and the reason that the first ban set.
    EXPECT_EQ(ch.record("Gina").banned_by(), "Mark");
    EXPECT_EQ(ch.record("Gina").ban_reason(), "You are banned");
}

// A name never seen is kept on record as Banned before the answer goes
// out, so that the bot bans it on sight once the server has forgotten its
// own ban.
TEST(CommandBan, ANameNeverSeenIsStoredBannedBeforeTheAnswer) {
    // The same ban is run once with operator status and once without it. Without it, only the
    // answer goes out, and the stored ban must act later, when Zed joins.
    struct Case {
        const char* label;
        bool ops;
        std::string sent;
    } cases[] = {
        {"with operator status", true, "/ban Zed Olga banned Zed: spam\r\n/m Olga Banned Zed\r\n"},
        {"without: banned on sight", false, "/m Olga Banned Zed\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Roster ch(kPeople);
        if (c.ops) ch.ops();
        // Records the database file as it stood whenever a line was sent. This lets the test show
        // that Zed was saved before the answer left.
        const FileWhenSent recorder(ch.h, kDatabaseFile);
        EXPECT_EQ(whisper(ch.h, "Olga", "ban Zed spam"), c.sent);
        const UserRecord* zed = ch.h.parts->users().find_user("Zed");
        ASSERT_NE(zed, nullptr);
        EXPECT_EQ(zed->status, Banned);
        EXPECT_EQ(zed->banned_by(), "Olga");
        EXPECT_EQ(zed->ban_reason(), "spam");
        // Never seen: the back of the list, behind everyone seen.
        EXPECT_EQ(&ch.h.parts->users().records().back(), zed);
        const std::optional<std::string> on_disk = recorder.when("/m Olga Banned Zed");
        ASSERT_TRUE(on_disk.has_value());
        // The saved line must already carry Zed's nick, Olga as banner and the reason "spam".
        EXPECT_NE(on_disk->find("] *Zed &Olga spam\n"), std::string::npos) << *on_disk;

        // Gives the bot operator status in both cases so that Zed's join can be acted on. The
        // rfind at position 0 checks that the output begins with the /ban line built from the
        // stored banner and reason.
        if (!c.ops) ch.ops();
        ch.h.line("1002 JOIN Zed 0000 [STAR]");
        EXPECT_EQ(ch.h.take_sent().rfind("/ban Zed Olga banned Zed: spam\r\n", 0), 0u);
    }
}

// A typed name is anybody's text: one that begins like a field of a
// database.txt line must come back from the file as the same banned nick.
TEST(CommandBan, ANameNeverSeenThatLooksLikeAFieldSurvivesTheFile) {
    // Each of these names begins with a character that also begins a field of a database line.
    for (const char* name : {"&Olga", "#1234", "*star", "/slash", "[01BEBB4A"}) {
        SCOPED_TRACE(name);
        Roster ch(kPeople);
        whisper(ch.h, "Olga", std::string("ban ") + name + " spam");
        // Reloads the records from the file written by the ban, so the record found next is the
        // one that came back from disk.
        ASSERT_EQ(ch.h.parts->store.load(), LoadResult::loaded) << ch.h.database_file();
        const UserRecord* r = ch.h.parts->users().find_user(name);
        ASSERT_NE(r, nullptr) << ch.h.database_file();
        EXPECT_EQ(r->status, Banned);
        EXPECT_EQ(r->main_nick(), name);
        EXPECT_EQ(r->banned_by(), "Olga");
        EXPECT_EQ(r->ban_reason(), "spam");
    }
}

// Runs with operator status, so each refusal comes from the target or the caller rather than from
// the bot's rights. Rita matches as "rita" even though she is not present.
TEST(CommandBan, Refusals) {
    run_cases(
        {
            {"no target", "Olga", "ban", "/m Olga Ban whom?\r\n"},
            {"not an operator: LF alone", "Gina", "ban Zed", "/m Gina You are not an operator\n"},
            {"a regular", "Olga", "ban rita", "/m Olga Can't ban regulars or above\r\n"},
            {"a master", "Olga", "ban Mark", "/m Olga Can't ban regulars or above\r\n"},
            {"the bot", "Olga", "ban BOT", "/m Olga Can't ban the bot\r\n"},
        },
        true);
}

// An operator who gives no name unbans themselves, and any name typed goes out as typed. A Guest
// is refused even when unbanning themselves.
TEST(CommandUnban, Answers) {
    run_cases({
        {"operator, no name: the caller", "Olga", "unban",
         "/unban Olga\r\n/m Olga Unbanned Olga\r\n"},
        {"operator, any name", "Olga", "unban Zed", "/unban Zed\r\n/m Olga Unbanned Zed\r\n"},
        {"guest", "Gina", "unban", "/m Gina You may only unban yourself\r\n"},
    });
    Roster ch(kPeople);
    ch.h.list_user("Rita");
    // Rita, a present Regular, may unban only herself. The /unban line then names her main nick,
    // not "RITA" as typed.
    EXPECT_EQ(whisper(ch.h, "Rita", "unban gina"), "/m Rita You may only unban yourself\r\n");
    EXPECT_EQ(whisper(ch.h, "Rita", "unban RITA"),
              "/unban Rita\r\n/m Rita OK you are unbanned\r\n");
}

// An operator's unban turns a Banned record into a Guest, clears both ban fields and saves exactly
// once.
TEST(CommandUnban, OperatorClearsTheBanOfARecord) {
    Roster ch(kPeople);
    const UserRecord& bad = add_banned(ch, "Bad");
    const int saves = database_saves(ch.h);
    EXPECT_EQ(whisper(ch.h, "Mark", "unban bad"), "/unban bad\r\n/m Mark Unbanned bad\r\n");
    EXPECT_EQ(bad.status, Guest);
    EXPECT_FALSE(bad.banned_by().has_value());
    EXPECT_FALSE(bad.ban_reason().has_value());
    EXPECT_EQ(database_saves(ch.h), saves + 1);

    // A record that is not banned is left alone and not saved.
    EXPECT_EQ(whisper(ch.h, "Mark", "unban Rita"), "/unban Rita\r\n/m Mark Unbanned Rita\r\n");
    // The /unban still went out for Rita, but her Regular record is unchanged and no save
    // happened.
    EXPECT_EQ(ch.record("Rita").status, Regular);
    EXPECT_EQ(database_saves(ch.h), saves + 1);
}

TEST(CommandKilluser, Answers) {
    run_cases({
        {"no target", "Gina", "killuser", "/m Gina Kill whose entry from the database?\r\n"},
        {"not an operator", "Gina", "killuser Zed", "/m Gina You are not an operator\n"},
        {"unknown", "Olga", "killuser Zed", "/m Olga Haven't ever noticed Zed\n"},
        {"a regular", "Olga", "killuser Rita",
         "/m Olga Can't kill entries for regulars or above\r\n"},
    });
    // The kills match without regard to case and through another nick: "GIGI" removes Gina's
    // record. Each kill saves once, which is why the count rises by 2.
    Roster ch(kPeople);
    ch.h.add_record("Bad", Banned);
    const int saves = database_saves(ch.h);
    EXPECT_EQ(whisper(ch.h, "Olga", "killuser GIGI"), "/m Olga Killed GIGI's database entry\n");
    EXPECT_EQ(whisper(ch.h, "Olga", "killuser bad"), "/m Olga Killed bad's database entry\n");
    EXPECT_EQ(main_nicks(*ch.h.parts), (Names{"Mark", "Olga", "Rita"}));
    EXPECT_EQ(database_saves(ch.h), saves + 2);
    EXPECT_EQ(ch.h.database_file(), format_database(ch.h.parts->users()));
}

TEST(CommandDesignate, Answers) {
    run_cases({
        {"not an operator", "Gina", "designate Olga", "/m Gina You are not an operator\r\n"},
        {"target not an operator", "Olga", "designate Gina",
         "/m Olga Can only designate operators\r\n"},
        {"target not present", "Olga", "designate Zed", "/m Olga Can only designate operators\r\n"},
    });
    Roster ch(kPeople);
    ch.h.add_record("Otto", Operator);
    // Otto's record is Operator, but Otto is not in the channel, so he cannot be designated.
    EXPECT_EQ(whisper(ch.h, "Olga", "designate otto"), "/m Olga I don't see otto\r\n");

    // No name: the caller; the mark moves from member to member.
    EXPECT_EQ(whisper(ch.h, "Olga", "designate"), "/designate Olga\r\n/m Olga Designated Olga\r\n");
    ASSERT_NE(ch.h.parts->channel.designated(), nullptr);
    EXPECT_EQ(ch.h.parts->channel.designated()->name, "Olga");
    EXPECT_EQ(whisper(ch.h, "Olga", "designate MARK"),
              "/designate MARK\r\n/m Olga Designated MARK\r\n");
    EXPECT_EQ(ch.h.parts->channel.designated()->name, "Mark");
    int marked = 0;
    for (const ChannelMember& m : ch.h.parts->channel.members()) marked += m.designated ? 1 : 0;
    EXPECT_EQ(marked, 1);
}

// As with kick, "Promote whom?" is checked before the caller's rights.
TEST(CommandPromote, Answers) {
    run_cases({
        {"no target is asked before rights", "Gina", "promote", "/m Gina Promote whom?\r\n"},
        {"not a master", "Olga", "promote Gina", "/m Olga You are not bot master\r\n"},
        {"an operator", "Mark", "promote Olga", "/m Mark Can't promote above operator\r\n"},
        {"the bot", "Mark", "promote Bot", "/m Mark Can't promote above operator\r\n"},
        {"unknown", "Mark", "promote Zed", "/m Mark No match for Zed\r\n"},
    });
    Roster ch(kPeople);
    // The answer names the main nick, not the nick typed.
    EXPECT_EQ(whisper(ch.h, "Mark", "promote GIGI"), "/m Mark Promoted Gina to status Regular\r\n");
    EXPECT_EQ(whisper(ch.h, "Mark", "promote rita"),
              "/m Mark Promoted Rita to status Operator\r\n");
    EXPECT_EQ(whisper(ch.h, "Mark", "promote rita"), "/m Mark Can't promote above operator\r\n");
    EXPECT_EQ(ch.record("Rita").status, Operator);
    EXPECT_EQ(ch.h.database_file(), format_database(ch.h.parts->users()));
}

// No operator status is given here, yet promoting a Banned record sends /unban for the nick typed.
// The record then stands as Guest with both ban fields cleared.
TEST(CommandPromote, BannedBecomesGuestAndIsUnbanned) {
    Roster ch(kPeople);
    const UserRecord& bad = add_banned(ch, "Bad", {"baddie"});
    EXPECT_EQ(whisper(ch.h, "Mark", "promote baddie"),
              "/unban baddie\r\n/m Mark Promoted Bad to status Guest\r\n");
    EXPECT_EQ(bad.status, Guest);
    EXPECT_FALSE(bad.banned_by().has_value());
    EXPECT_FALSE(bad.ban_reason().has_value());
    EXPECT_EQ(ch.h.database_file(), format_database(ch.h.parts->users()));
}

// The cases run in order in one channel, so the demotions of Olga and Rita add up to the statuses
// checked below. A master or the bot cannot be demoted, and Banned is the floor.
TEST(CommandDemote, Answers) {
    Roster ch(kPeople);
    ch.h.add_record("Bad", Banned);
    const std::vector<Case> cases{
        {"no target", "Mark", "demote", "/m Mark Demote whom?\r\n"},
        {"not a master", "Olga", "demote Gina", "/m Olga You are not bot master\r\n"},
        {"a master", "Mark", "demote mark", "/m Mark Can't demote bot master\r\n"},
        {"the bot", "Mark", "demote bot", "/m Mark Can't demote bot master\r\n"},
        {"banned", "Mark", "demote Bad", "/m Mark Can't demote below banned\r\n"},
        {"unknown", "Mark", "demote Zed", "/m Mark No match for Zed\r\n"},
        {"operator", "Mark", "demote olga", "/m Mark Demoted Olga to status Regular\r\n"},
        {"regular", "Mark", "demote Rita", "/m Mark Demoted Rita to status Guest\r\n"},
    };
    // One after the other in the same channel.
    for (const Case& c : cases) expect_answer(ch, c);
    EXPECT_EQ(ch.record("Olga").status, Regular);
    EXPECT_EQ(ch.record("Rita").status, Guest);
    EXPECT_EQ(ch.h.database_file(), format_database(ch.h.parts->users()));
}

// Demoting a Guest bans them. The /ban line goes out even though the bot lacks operator status,
// with Mark as banner and the default reason, and the log names the nick as typed.
TEST(CommandDemote, GuestIsBannedEvenWithoutOperatorRights) {
    Roster ch(kPeople);
    ASSERT_FALSE(ch.h.parts->channel.bot_has_ops());
    EXPECT_EQ(
        whisper(ch.h, "Mark", "demote gigi"),
        "/ban gigi Mark banned Gina: You are banned\r\n/m Mark Demoted Gina to status Banned\r\n");
    const UserRecord& gina = ch.record("Gina");
    EXPECT_EQ(gina.status, Banned);
    EXPECT_EQ(gina.banned_by(), "Mark");
    EXPECT_EQ(gina.ban_reason(), "You are banned");
    EXPECT_TRUE(ch.h.take_console().find("****** Banned gigi ******\n") != std::string::npos);
    EXPECT_EQ(ch.h.database_file(), format_database(ch.h.parts->users()));
}

// Only operators may call a meeting, so the guest Gina's call leaves none active.
TEST(CommandMeeting, StartsAndConcludesInTheChannel) {
    Roster ch(kPeople);
    ch.h.list_user("Rita");
    ch.h.list_user("Stranger");
    ch.h.take_sent();
    EXPECT_EQ(whisper(ch.h, "Gina", "meeting"),
              "/m Gina Only a channel operator may call a private meeting\r\n");
    EXPECT_FALSE(ch.h.parts->meeting.active());

    // Moves the steady clock on, so the recorded start can be told apart from the moment the
    // roster was set up.
    ch.h.fakes.clock.advance_seconds(5);
    const Ticks started = ch.h.fakes.clock.steady;
    // Whispered, yet announced in the channel; regulars are sent out too.
    EXPECT_EQ(whisper(ch.h, "Olga", "meeting"),
              "Olga started a private meeting of operators\r\n"
              "/kick Stranger A private meeting is in progress\r\n"
              "/kick Rita A private meeting is in progress\r\n"
              "/kick Gina A private meeting is in progress\r\n");
    EXPECT_TRUE(ch.h.parts->meeting.active());
    EXPECT_EQ(ch.h.parts->meeting.started(), started);

    // Any operator may end it.
    EXPECT_EQ(whisper(ch.h, "Mark", "meeting"), "The meeting is now concluded\r\n");
    EXPECT_FALSE(ch.h.parts->meeting.active());
}

}  // namespace
}  // namespace channelbot::testing
