/*
 * Holds every built-in command as one constant row, which the dispatcher reads to parse what
 * follows the word, refuse callers below the row's status, prompt when a required word or text is
 * missing and keep whisper-only commands out of the channel before it calls the row's function.
 * The help command lists the rows in the order they stand here. The rows have static storage, so
 * row pointers handed out here and kept by the dispatcher stay valid for the whole program.
 */
#include "commands/command_table.h"

#include <array>

#include "commands/command_texts.h"

namespace channelbot {

namespace {

// Shared by seen and whois: both must have a name, and a caller who gives none gets this prompt
// instead of the command running.
constexpr std::string_view kNeedPlayer = "You must supply the name of a player\r\n";

// Every built-in command by its word, in the order help lists them.
constexpr std::array<CommandRow, 26> kCommands{{
    {"help", cmd_help, Guest, "", Takes::optional_word, "", false,
     "help [WORD]: the commands you may use, or what WORD does"},
    {"iam", cmd_iam, Guest, "", Takes::name, "Who are you claiming to be?\r\n", false,
     "iam NICK: makes NICK your main nick, or moves you to the record that holds it"},
    {"notmynick", cmd_notmynick, Guest, "", Takes::word, "", false,
     "notmynick NICK: takes NICK off your record for good"},
    {"seen", cmd_seen, Guest, "", Takes::name, kNeedPlayer, false,
     "seen NAME: when NAME was last seen"},
    {"allseen", cmd_allseen, Guest, "", Takes::nothing, "", true,
     "allseen: the last ten users seen (whispered only)"},
    {"whois", cmd_whois, Guest, "", Takes::name, kNeedPlayer, false,
     "whois NAME: main nick, status, account and nicks of NAME"},
    {"who", cmd_who, Guest, "", Takes::nothing, "", false, "who: who is in the channel"},
    {"operators", cmd_operators, Guest, "", Takes::nothing, "", false,
     "operators: the recorded operators"},
    {"regulars", cmd_regulars, Guest, "", Takes::nothing, "", false,
     "regulars: the recorded regulars"},
    {"tagban", cmd_tagban, Guest, "", Takes::nothing, "", false, "tagban: the tag-ban patterns"},
    {"server", cmd_server, Guest, "", Takes::nothing, "", false, "server: the server the bot uses"},
    {"say", cmd_say, Guest, "", Takes::text, "Yes but WHAT do you want to say?\r\n", false,
     "say TEXT: the bot says TEXT in the channel, naming you"},
    {"about", cmd_about, Guest, "", Takes::nothing, "", false, "about: about the program"},
    {"mail", cmd_mail, Guest, "", Takes::name_and_text, "Send botmail to whom?\r\n", false,
     "mail NAME TEXT: botmail for NAME, whispered when NAME is next seen"},
    // A Regular may unban only themselves; the command tells them so.
    {"unban", cmd_unban, Regular, "", Takes::optional_name, "", false,
     "unban [NAME]: lifts a ban (a Regular's own only)"},
    {"kick", cmd_kick, Operator, kNotOperator, Takes::name_and_text, "Kick whom?\r\n", false,
     "kick NAME [REASON]: kicks a user below Operator"},
    {"ban", cmd_ban, Operator, kNotOperatorLf, Takes::name_and_text, "Ban whom?\r\n", false,
     "ban NAME [REASON]: bans NAME and marks the record Banned"},
    {"killuser", cmd_killuser, Operator, kNotOperatorLf, Takes::name,
     "Kill whose entry from the database?\r\n", false,
     "killuser NAME: deletes a Guest or Banned record"},
    {"designate", cmd_designate, Operator, kNotOperator, Takes::optional_name, "", false,
     "designate [NAME]: names an operator present as heir to the channel"},
    {"meeting", cmd_meeting, Operator, "Only a channel operator may call a private meeting\r\n",
     Takes::nothing, "", false, "meeting: starts or ends a private meeting of operators"},
    {"promote", cmd_promote, Master, kNotMaster, Takes::name, "Promote whom?\r\n", false,
     "promote NAME: raises a status by one, up to Operator"},
    {"demote", cmd_demote, Master, kNotMaster, Takes::name, "Demote whom?\r\n", false,
     "demote NAME: lowers a status by one; a Guest is banned"},
    {"resign", cmd_resign, Master, kNotMaster, Takes::nothing, "", false,
     "resign: the bot rejoins, giving up its operator status"},
    {"reload", cmd_reload, Master, kNotMaster, Takes::nothing, "", false,
     "reload: reads database.txt again after a hand edit"},
    // config.txt decides who is Master (OWNER) and what the bot says.
    {"rehash", cmd_rehash, Master, kNotMaster, Takes::nothing, "", false,
     "rehash: reads config.txt again, as SIGHUP does"},
    {"shutdown", cmd_shutdown, Master, kNotMaster, Takes::nothing, "", false,
     "shutdown: saves everything and ends the program"},
}};

}  // namespace

// The span covers all 26 rows, a count fixed in the array's type that must grow with each row
// added. An empty refusal turns off the dispatcher's status check: unban is listed from Regular,
// yet a Guest's call reaches cmd_unban, which decides for itself. An empty prompt means silence:
// notmynick given no word answers nothing.
std::span<const CommandRow> command_table() { return kCommands; }

// Sees only the built-in rows, not the configuration's custom commands, which the dispatcher adds
// to its own word map.
const CommandRow* find_command_row(std::string_view word) {
    // A linear scan of the rows; should two rows share a word, the first would win here, while the
    // dispatcher's map, overwriting as it learns, would keep the last.
    for (const CommandRow& row : kCommands) {
        if (names_equal(row.word, word)) return &row;
    }
    // No row matches, so the caller treats the word as unknown.
    return nullptr;
}

}  // namespace channelbot
