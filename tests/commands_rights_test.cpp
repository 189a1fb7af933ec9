// Every command, spoken and whispered, for every kind of caller: who is
// heard, who may act, and the exact bytes that reach the server.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "support/roster.h"
#include "support/test_helpers.h"

namespace channelbot::testing {
namespace {

// The kinds of caller, in the order of a row's cells. A Banned caller and
// the bot's own name are never obeyed and are checked apart from the table.
enum Kind { kNoRecord, kGuest, kRegular, kOperator, kMaster, kKinds };
constexpr std::array<const char*, kKinds> kKindNames{"no record", "Guest", "Regular", "Operator",
                                                     "Master"};

// One piece of expected output. An answer goes back by the reply rule (the
// whisper prefix when whispered); a plain line (server command, or a line
// said in the channel whatever the mode) never carries the prefix.
struct Out {
    bool answer;
    std::string text;
};
Out A(std::string text) { return {true, std::move(text)}; }
Out P(std::string text) { return {false, std::move(text)}; }

using Cell = std::vector<Out>;
using Cells = std::array<Cell, kKinds>;

Cells all(const Cell& c) { return {c, c, c, c, c}; }
// `refused` for the callers below `lowest`, `allowed` for the rest.
Cells from(Kind lowest, const Cell& refused, const Cell& allowed) {
    Cells cells;
    for (int k = 0; k < kKinds; ++k) cells[k] = k >= lowest ? allowed : refused;
    return cells;
}

struct Row {
    std::string command;  // whispered form; the spoken form has "!" before it
    Cells spoken;
    Cells whispered;
};

Row same(std::string command, Cells cells) { return {std::move(command), cells, cells}; }

const std::string kUnrecognisedSaid =
    "Unrecognized command.  Whisper 'help' to me for a list of commands\r\n";
const std::string kNotOperator = "You are not an operator\r\n";
const std::string kNotMaster = "You are not bot master\r\n";
const std::string kNoEntry = "Sorry no entry on file...rejoin channel\r\n";

std::vector<Row> rights_table() {
    Cells iam = all({A("You have been moved to Gina's database entry\r\n")});
    iam[kNoRecord] = {A(kNoEntry)};
    Cells notmynick = all({A("Zed is not listed as one of your nicks\r\n")});
    notmynick[kNoRecord] = {A(kNoEntry)};

    Cells operators = all({A("Channel operators:\r\n")});
    operators[kOperator] = operators[kMaster] = {A("Channel operators: {c}\r\n")};
    Cells regulars = all({A("Channel regulars:\r\n")});
    regulars[kRegular] = {A("Channel regulars: {c}\r\n")};

    Cells unban = all({A("You may only unban yourself\r\n")});
    unban[kRegular] = {P("/unban {c}\r\n"), A("OK you are unbanned\r\n")};
    for (Kind k : {kOperator, kMaster}) {
        unban[k] = {P("/unban {c}\r\n"), A("Unbanned {c}\r\n")};
    }

    Cells designate =
        from(kOperator, {A(kNotOperator)}, {P("/designate {c}\r\n"), A("Designated {c}\r\n")});
    Cells mail = from(kOperator, {A("Must be operator to broadcast botmail\r\n")},
                      {A("Botmail to operators queued for delivery\r\n")});

    Cells allseen_whispered = all({A("Last 10 I've seen: {c} Gina\r\n")});

    // Each status is told the commands it may use.
    const std::string anyone =
        "Commands (help WORD tells more): help iam notmynick seen allseen whois who operators "
        "regulars tagban server say about mail";
    const std::string regular = anyone + " unban";
    const std::string op = regular + " kick ban killuser designate meeting";
    const std::string master = op + " promote demote resign reload rehash shutdown";
    Cells help = all({A(anyone + "\r\n")});
    help[kRegular] = {A(regular + "\r\n")};
    help[kOperator] = {A(op + "\r\n")};
    help[kMaster] = {A(master + "\r\n")};

    return {
        same("help", help),
        same("iam Gina", iam),
        same("notmynick Zed", notmynick),
        same("seen Gina", all({A("Gina joined, left or talked 0 sec ago\r\n")})),
        {"allseen", all({P(kUnrecognisedSaid)}), allseen_whispered},
        same("whois Gina", all({A("Gina (G) uses nicks: Gina\r\n")})),
        same("who", all({A("I see: {c} Gina\r\n")})),
        same("operators", operators),
        same("regulars", regulars),
        same("tagban", all({A("Tagbans are:\r\n")})),
        same("server", all({A("I am currently using sim\r\n")})),
        same("say hello", all({P("{c} says: hello\r\n")})),
        same("about", all({A("channelbot " CHANNELBOT_VERSION " - a channel guard\r\n"),
                           A("For more info on Corvane bots, see:\r\n"),
                           A("     https://channelbot.example.org/\r\n"),
                           A("Also see Dravel~'s Starcraft Page:\r\n"),
                           A("             https://channelbot.example.org/\r\n")})),
        same("kick Gina",
             from(kOperator, {A(kNotOperator)}, {P("/kick Gina\r\n"), A("Kicked Gina\r\n")})),
        // The bot holds no operator rights here: the record is banned, no
        // line goes to the server.
        same("ban Gina", from(kOperator, {A("You are not an operator\n")}, {A("Banned Gina\r\n")})),
        same("unban", unban),
        same("killuser Gina", from(kOperator, {A("You are not an operator\n")},
                                   {A("Killed Gina's database entry\n")})),
        same("designate", designate),
        same("promote Gina",
             from(kMaster, {A(kNotMaster)}, {A("Promoted Gina to status Regular\r\n")})),
        same("demote Gina", from(kMaster, {A(kNotMaster)},
                                 {P("/ban Gina {c} banned Gina: You are banned\r\n"),
                                  A("Demoted Gina to status Banned\r\n")})),
        same("meeting",
             from(kOperator, {A("Only a channel operator may call a private meeting\r\n")},
                  {P("{c} started a private meeting of operators\r\n"),
                   P("/kick Gina A private meeting is in progress\r\n")})),
        same("mail operators hi", mail),
        same("resign", from(kMaster, {A(kNotMaster)}, {P("/rejoin\r\n")})),
        same("reload", from(kMaster, {A(kNotMaster)}, {A("Database loaded from disk\r\n")})),
        same("shutdown", from(kMaster, {A(kNotMaster)}, {})),
    };
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::string expected_bytes(const Cell& cell, bool whispered, const std::string& caller) {
    std::string out;
    for (const Out& o : cell) {
        if (o.answer && whispered) out += "/m {c} ";
        out += o.text;
    }
    return replace_all(out, "{c}", caller);
}

// A bot in its channel, without operator rights, with a Guest record Gina
// present and the caller Carl present; database.txt holds the records.
struct Scene : Roster {
    std::string caller = "Carl";

    explicit Scene(Kind kind) : Roster({present("Gina", Guest), caller_of(kind)}) {
        h.parts->store.save();
        h.take_sent();
        h.take_console();
    }

  private:
    static RosterEntry caller_of(Kind kind) {
        static constexpr std::array<int, kKinds> kStatus{-1, Guest, Regular, Operator, Master};
        return kStatus[kind] >= 0 ? present("Carl", kStatus[kind]) : stranger("Carl");
    }
};

TEST(CommandRights, EveryCommandForEveryCallerSpokenAndWhispered) {
    for (const Row& row : rights_table()) {
        for (int k = 0; k < kKinds; ++k) {
            const Kind kind = static_cast<Kind>(k);
            {
                SCOPED_TRACE("spoken !" + row.command + " by " + kKindNames[kind]);
                Scene s(kind);
                EXPECT_EQ(talk(s.h, s.caller, "!" + row.command),
                          expected_bytes(row.spoken[kind], false, s.caller));
                const bool exits = row.command == "shutdown" && kind >= kMaster;
                EXPECT_EQ(s.h.parts->exit.requested(),
                          exits ? std::optional<int>(0) : std::nullopt);
            }
            SCOPED_TRACE("whispered " + row.command + " by " + kKindNames[kind]);
            Scene s(kind);
            const std::string sent = whisper(s.h, s.caller, row.command);
            const std::string console = s.h.take_console();
            if (kind == kNoRecord) {
                // Present but unknown: not heard.
                EXPECT_EQ(sent, "");
                EXPECT_NE(console.find("***** whisper ignored\n"), std::string::npos);
            } else {
                EXPECT_EQ(sent, expected_bytes(row.whispered[kind], true, s.caller));
                const bool exits = row.command == "shutdown" && kind >= kMaster;
                EXPECT_EQ(s.h.parts->exit.requested(),
                          exits ? std::optional<int>(0) : std::nullopt);
            }
        }
    }
}

TEST(CommandRights, BannedCallerIsNeverHeard) {
    for (const Row& row : rights_table()) {
        SCOPED_TRACE(row.command);
        Roster r({present("Gina", Guest), present("Carl", Banned)});
        BotHarness& h = r.h;

        EXPECT_EQ(talk(h, "Carl", "!" + row.command), "");
        EXPECT_NE(h.take_console().find("***** talk ignored\n"), std::string::npos);
        EXPECT_EQ(whisper(h, "Carl", row.command), "");
        EXPECT_NE(h.take_console().find("***** whisper ignored\n"), std::string::npos);
        EXPECT_EQ(h.parts->users().find_user("Gina")->status, Guest);
        EXPECT_FALSE(h.parts->exit.requested().has_value());
    }
}

// The server relays some lines as the bot's own talk, and the bot repeats
// users' words; its own name passes every test of rights, so nothing it
// "says" to itself may run.
TEST(CommandRights, TheBotsOwnNameIsNeverObeyed) {
    for (const Row& row : rights_table()) {
        SCOPED_TRACE(row.command);
        Roster r({present("Gina", Guest), stranger("Bot")});
        BotHarness& h = r.h;

        EXPECT_EQ(talk(h, "Bot", "!" + row.command), "");
        EXPECT_EQ(whisper(h, "BOT", row.command), "");
        EXPECT_EQ(h.take_console(),
                  "Bot says '!" + row.command + "'\nBOT whispers '" + row.command + "'\n");
        EXPECT_EQ(h.parts->users().find_user("Gina")->status, Guest);
        EXPECT_FALSE(h.parts->exit.requested().has_value());
        EXPECT_FALSE(h.parts->meeting.active());
    }
}

TEST(CommandRights, UserWordsRepeatedByTheBotDoNotRunAsTheBot) {
    BotHarness h(config_with("COMMAND echo {%rest}\n"));
    h.enter_home_channel();
    h.add_record("Gina", Guest);
    h.list_user("Gina");
    h.take_sent();
    // Said in the channel it would command other bots with this bot's rank.
    EXPECT_EQ(talk(h, "Gina", "!echo !shutdown"), "");
    // Had it gone out, the server would relay it back as the bot's own talk.
    EXPECT_EQ(talk(h, "Bot", "!shutdown"), "");
    EXPECT_FALSE(h.parts->exit.requested().has_value());
}

}  // namespace
}  // namespace channelbot::testing
