// Whole config files of the kinds people really write, each pinned by
// everything the reader makes of it: the settings it yields and the exact
// lines `--check` prints for it, in their order, with the verdict.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/dispatch.h"
#include "config/config.h"
#include "config/config_check.h"
#include "support/fakes.h"

namespace channelbot {
namespace {

using testing::MemoryFileSystem;

// Wraps each item in <> with no separator, so an empty item shows as "<>" and a tab inside an item
// stays visible in place.
std::string list_text(const std::vector<std::string>& list) {
    std::string out;
    for (const std::string& item : list) out += "<" + item + ">";
    return out;
}

// Every setting that differs from a file without keys, one per line, each
// value in <> so that blanks show.
std::string settings_text(const Config& c) {
    // A default Config is the baseline. Only port is compared against it; the other fields are
    // tested as empty, zero, false or unset.
    const Config none;
    std::string out;
    auto add = [&out](const char* what, const std::string& value) {
        out += std::string(what) + " " + value + "\n";
    };
    // Prints only a set optional, so a set but empty value shows as "<>" while an unset one prints
    // nothing.
    auto add_optional = [&](const char* what, const std::optional<std::string>& value) {
        if (value) add(what, "<" + *value + ">");
    };
    // Fields print in this fixed order whatever order the file gave them in, so the expected
    // settings strings follow this order, not the file's.
    if (!c.connection.servers.empty()) add("servers", list_text(c.connection.servers));
    // PORT has a default, so a port line appears only when the read value differs from it. In the
    // "odd separators" case, 1 is printed.
    if (c.connection.port != none.connection.port) add("port", std::to_string(c.connection.port));
    if (!c.connection.name.empty()) add("name", "<" + c.connection.name + ">");
    if (!c.connection.password.empty()) add("password", "<" + c.connection.password + ">");
    if (!c.connection.home_channels.empty()) add("channels", list_text(c.connection.home_channels));
    if (!c.owner_name.empty()) add("owner", "<" + c.owner_name + ">");
    add_optional("logfile", c.log_file);
    // The line number of LOGFILE is kept as a setting, so a repeated LOGFILE shows which line won.
    if (c.log_file_line != 0) add("logfile line", std::to_string(c.log_file_line));
    if (!c.channel_bots.empty()) add("channel bots", list_text(c.channel_bots));
    add_optional("away", c.away_template);
    add_optional("newcomer", c.newcomer_greeting);
    // Greetings are printed by index: GUESTMSG, REGULARMSG, OPERATORMSG and MASTERMSG fill 1 to 4
    // in the first case.
    for (std::size_t i = 0; i < c.status_greetings.size(); ++i) {
        add_optional(("greeting " + std::to_string(i)).c_str(), c.status_greetings[i]);
    }
    if (c.timekick_limit != 0) add("timekick", std::to_string(c.timekick_limit));
    if (c.autopurge_limit != 0) add("autopurge", std::to_string(c.autopurge_limit));
    if (c.save_delay_seconds != 0) add("save delay", std::to_string(c.save_delay_seconds));
    if (c.ignore_guests) add("ignore guests", "on");
    // One line per set index, so the three BAN flags print as 0, 1 and 6.
    for (std::size_t i = 0; i < c.barred_products.size(); ++i) {
        if (c.barred_products[i]) add("barred product", std::to_string(i));
    }
    if (!c.tagbans.empty()) add("tagbans", list_text(c.tagbans));
    if (!c.whisperback_commands.empty()) add("whisperback", list_text(c.whisperback_commands));
    if (!c.talkback_commands.empty()) add("talkback", list_text(c.talkback_commands));
    // Commands print newest first, each with its templates. A command without templates prints its
    // name followed by a blank, as "command <hi> " shows.
    for (const CustomCommand& command : c.custom_commands) {
        add("command", "<" + command.name + "> " + list_text(command.templates));
    }
    return out;
}

// What `channelbot --check` prints for a folder holding only this config.txt.
std::string check_output(const std::string& config_text) {
    // A fresh file system holding only config.txt, so the check sees no database or other data
    // files.
    MemoryFileSystem files;
    files.files["config.txt"] = config_text;
    // Only a LOGFILE naming gone/bot.log gets the "cannot be written" warning. Cases that log to
    // bot.log get none.
    files.unappendable.insert("gone/bot.log");
    CheckReport report = check_files(files, is_command_word);
    std::string out;
    for (const std::string& p : report.problems) out += p + "\n";
    // The problems in report order, then the summary line. The summary's counts and verdict are
    // pinned with it.
    return out + check_summary(report) + "\n";
}

// One whole file with both pinned outputs, so any change to reading or to the check's wording
// shows up here.
struct TrickyFile {
    const char* label;
    std::string text;
    std::string settings;  // settings_text of what the reader makes of it
    std::string check;     // what --check prints
};

// Built once on first use and shared by the test below.
const std::vector<TrickyFile>& tricky_files() {
    static const std::vector<TrickyFile> files = {
        {"every key once, with blanks, tabs and CRLF line ends",
         "SERVER  alpha\tbeta  \r\nPORT 7000 extra\nNAME Bot\r\nPASS secret word\n"
         "CHAN \t Clan Hall \t\nCHAN Lobby\nOWNER Zed Other\nLOGFILE bot.log\n"
         "CHANNELBOTS a b\tc  d\nAWAY  gone %s\nTGREET\tWelcome\nGUESTMSG hi guest\n"
         "REGULARMSG hi regular\nOPERATORMSG hi op\nMASTERMSG hi master\nTIMEKICK 15\n"
         "AUTOPURGE +30\nIGNOREGUESTS\nBANCHAT\nBANDIABLODEMO\nBANUNKNOWNPRODUCT\n"
         "TAGBAN [a] [b]\nWHISPERBACK seen\twho\nTALKBACK kick ban\n"
         "COMMAND hello {Hi %name} {Bye}\r\nSAVEDELAY 120 \r\n",
         "servers <alpha><beta>\n"
         "port 7000\n"
         "name <Bot>\n"
         "password <secret>\n"
         "channels <Lobby><Clan Hall>\n"
         "owner <Zed>\n"
         "logfile <bot.log>\n"
         "logfile line 8\n"
         "channel bots <d><b\tc><a>\n"
         "away < gone %s>\n"
         "newcomer <Welcome>\n"
         "greeting 1 <hi guest>\n"
         "greeting 2 <hi regular>\n"
         "greeting 3 <hi op>\n"
         "greeting 4 <hi master>\n"
         "timekick 15\n"
         "autopurge 30\n"
         "save delay 120\n"
         "ignore guests on\n"
         "barred product 0\n"
         "barred product 1\n"
         "barred product 6\n"
         "tagbans <[b]><[a]>\n"
         "whisperback <who><seen>\n"
         "talkback <ban><kick>\n"
         "command <hello> <Hi %name><Bye>\n",
         // The words after a one-word value are ignored, and said to be (the
         // password is not repeated).
         "config.txt:2: PORT takes one word; the words after it are ignored\n"
         "config.txt:4: PASS takes one word; the words after it are ignored\n"
         "config.txt:6: CHAN given again: the bot joins only Clan Hall (line 5); Lobby counts as "
         "its own channel only when the server moves it there, and it walks back to Clan Hall "
         "from it\n"
         "config.txt:7: OWNER takes one word; the words after it are ignored\n"
         "4 warnings: the bot would start\n"},
        {"faults and warnings of every kind, in line order",
         "\xEF\xBB\xBFname Bot\nNAME " + std::string(128, 'n') +
             "\nPass pw\nSEVRER host\nBANCHAT off\nTIMEKICK 10m\nAUTOPURGE 99999999999\n"
             "PORT 0\nPORT 65536\nCOMMAND hi {oops\nCHAN   \nCOMMAND\nCOMMAND about {x}\n"
             "LOGFILE gone/bot.log\n",
         "logfile <gone/bot.log>\n"
         "logfile line 14\n"
         "timekick 10\n"
         "autopurge 2147483647\n"
         "barred product 0\n"
         "command <hi> \n",
         "config.txt:1: the file starts with a UTF-8 byte-order mark; it is skipped\n"
         "config.txt:1: name is not a key (keys are upper case: NAME); the line is ignored\n"
         "config.txt:2: NAME is longer than 127 characters\n"
         "config.txt:3: Pass is not a key (keys are upper case: PASS); the line is ignored\n"
         "config.txt:4: SEVRER is not a key (did you mean SERVER?); the line is ignored\n"
         "config.txt:5: BANCHAT takes no value; the words after it are ignored and the setting is "
         "on\n"
         "config.txt:6: TIMEKICK is not a whole number of minutes; the bot reads it as 10\n"
         "config.txt:7: AUTOPURGE is not a whole number of days; the bot reads it as 2147483647\n"
         "config.txt:8: PORT 0 is not a whole number from 1 to 65535\n"
         "config.txt:9: PORT 65536 is not a whole number from 1 to 65535\n"
         "config.txt:10: COMMAND hi has no complete {template}: it answers nothing\n"
         "config.txt:11: CHAN has only blanks: the channel's name is empty\n"
         "config.txt: PASS is missing\n"
         "config.txt: SERVER is missing\n"
         "config.txt: OWNER is missing: no user is made Master, so nobody may promote, reload or "
         "shut the bot down\n"
         "config.txt:14: LOGFILE gone/bot.log cannot be written (its folder is missing or not "
         "writable); nothing would be logged\n"
         "6 faults, 10 warnings: the bot would not start\n"},
        {"every capped value refused, servers without a host",
         "SERVER\nSERVER \t \nNAME " + std::string(128, 'n') + "\nPASS " + std::string(128, 'p') +
             "\nCHAN " + std::string(128, 'c') + "\nOWNER " + std::string(128, 'o') + "\n",
         "",
         "config.txt:3: NAME is longer than 127 characters\n"
         "config.txt:4: PASS is longer than 127 characters\n"
         "config.txt:5: CHAN is longer than 127 characters\n"
         "config.txt:6: OWNER is longer than 127 characters\n"
         "config.txt: SERVER is missing\n"
         "5 faults, 0 warnings: the bot would not start\n"},
        {"empty file", "", "",
         "config.txt: NAME is missing\n"
         "config.txt: PASS is missing\n"
         "config.txt: CHAN is missing\n"
         "config.txt: SERVER is missing\n"
         "config.txt: OWNER is missing: no user is made Master, so nobody may promote, reload or "
         "shut the bot down\n"
         "4 faults, 1 warning: the bot would not start\n"},
        {"blank lines and comments only", "\n\r\n  \t\n# NAME x\n; PASS y\n", "",
         "config.txt: NAME is missing\n"
         "config.txt: PASS is missing\n"
         "config.txt: CHAN is missing\n"
         "config.txt: SERVER is missing\n"
         "config.txt: OWNER is missing: no user is made Master, so nobody may promote, reload or "
         "shut the bot down\n"
         "4 faults, 1 warning: the bot would not start\n"},
        {"odd separators between key and value",
         "NAME\tBot\nPASS\rpw\nCHAN\t\t\tLobby\nSERVER\vs\nTIMEKICK\t\t 5\nAUTOPURGE -0\n"
         "TIMEKICK\nPORT\nPORT 080\nPORT 000080\nPORT 1 2\n",
         "port 1\n"
         "name <Bot>\n"
         "password <pw>\n"
         "channels <Lobby>\n"
         "timekick 5\n",
         "config.txt:4: SERVER followed by '\\x0B' is not a key: a key and its value are "
         "separated by blanks; the line is ignored\n"
         "config.txt:10: PORT 000080 is not a whole number from 1 to 65535\n"
         "config.txt:11: PORT takes one word; the words after it are ignored\n"
         "config.txt:11: PORT given again; line 11 replaces line 9\n"
         "config.txt: SERVER is missing\n"
         "config.txt: OWNER is missing: no user is made Master, so nobody may promote, reload or "
         "shut the bot down\n"
         "2 faults, 4 warnings: the bot would not start\n"},
        {"the last line of a single value counts",
         "SERVER s\nNAME First\nNAME Second\nPASS pw\nCHAN Lobby\nLOGFILE gone/bot.log\n"
         "LOGFILE bot.log\nOWNER Zed\nOWNER\nTIMEKICK 5\nTIMEKICK x\nAWAY one\nAWAY\t\n"
         "COMMAND hi {one}\nCOMMAND hi {two}\n",
         "servers <s>\n"
         "name <Second>\n"
         "password <pw>\n"
         "channels <Lobby>\n"
         "owner <Zed>\n"
         "logfile <bot.log>\n"
         "logfile line 7\n"
         "away <one>\n"
         "command <hi> <two>\n"
         "command <hi> <one>\n",
         "config.txt:3: NAME given again; line 3 replaces line 2\n"
         "config.txt:7: LOGFILE given again; line 7 replaces line 6\n"
         "config.txt:11: TIMEKICK is not a whole number of minutes; the bot reads it as 0 (off)\n"
         "config.txt:11: TIMEKICK given again; line 11 replaces line 10\n"
         "config.txt:15: COMMAND hi given again; line 15 answers, line 14 is never used\n"
         "5 warnings: the bot would start\n"},
        {"keys in the wrong case or one slip away",
         "SERVER s\nNAME Bot\nPASS pw\nCHAN Lobby\nChan x\nchan\nTIMEKIK 3\nTAGBANS [x]\n"
         "OWNEK Zed\nPAS pw\nCHAT x\nNAMES x\nNAME: Other\nServr x\nwhisperBack x\n"
         "BANUNKNOWNPRODUCTS\nCOMMANDS x {y}\n",
         "servers <s>\n"
         "name <Bot>\n"
         "password <pw>\n"
         "channels <Lobby>\n",
         "config.txt:5: Chan is not a key (keys are upper case: CHAN); the line is ignored\n"
         "config.txt:6: chan is not a key (keys are upper case: CHAN); the line is ignored\n"
         "config.txt:7: TIMEKIK is not a key (did you mean TIMEKICK?); the line is ignored\n"
         "config.txt:8: TAGBANS is not a key (did you mean TAGBAN?); the line is ignored\n"
         "config.txt:9: OWNEK is not a key (did you mean OWNER?); the line is ignored\n"
         "config.txt:10: PAS is not a key (did you mean PASS?); the line is ignored\n"
         "config.txt:11: CHAT is not a key (did you mean CHAN?); the line is ignored\n"
         "config.txt:12: NAMES is not a key (did you mean NAME?); the line is ignored\n"
         "config.txt:13: NAME followed by ':' is not a key: a key and its value are separated by "
         "blanks; the line is ignored\n"
         "config.txt:15: whisperBack is not a key (keys are upper case: WHISPERBACK); the line is "
         "ignored\n"
         "config.txt:16: BANUNKNOWNPRODUCTS is not a key (did you mean BANUNKNOWNPRODUCT?); the "
         "line is ignored\n"
         "config.txt:17: COMMANDS is not a key (did you mean COMMAND?); the line is ignored\n"
         "config.txt: OWNER is missing: no user is made Master, so nobody may promote, reload or "
         "shut the bot down\n"
         "13 warnings: the bot would start\n"},
    };
    // Returned by reference to the static, so callers share one vector.
    return files;
}

TEST(ConfigTrickyFiles, SettingsAndCheckOutputArePinned) {
    for (const TrickyFile& f : tricky_files()) {
        SCOPED_TRACE(f.label);
        // The settings are taken from parse_config, and the check text from check_files over a
        // file system, so both read paths are pinned on the same text.
        ConfigReadResult r = parse_config(f.text);
        EXPECT_EQ(settings_text(r.config), f.settings);
        // check_output adds the unappendable log path, so this comparison also pins the LOGFILE
        // warning.
        EXPECT_EQ(check_output(f.text), f.check);
    }
}

}  // namespace
}  // namespace channelbot
