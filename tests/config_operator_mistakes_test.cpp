// What --check and the start-up tell an operator about the mistakes people
// make in config.txt: each named with its file and line, warnings apart from
// the faults that stop the bot.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bot/channel_bot.h"
#include "commands/dispatch.h"
#include "config/config_check.h"
#include "support/fakes.h"

namespace channelbot {
namespace {

using testing::FakeServices;
using testing::MemoryFileSystem;

// This is the same minimal config as in the other check test: four lines, so the first appended
// line is the fifth line of the file.
constexpr const char* kGood = "SERVER s\nNAME Bot\nPASS pw\nCHAN Lobby\n";

// Each row plants one mistake and expects one problem. The loop also checks its weight: a fault
// row needs one fault and no warning, and a warning row the reverse. A message that changes weight
// therefore fails even when its text is right.
TEST(CheckOperatorMistakes, EachIsReportedWithItsLineAndWeight) {
    struct Case {
        const char* label;
        std::string config;
        std::string expected;  // "" means no problem
        bool fault;
    };
    // Exactly 127 characters, the cap. The row "channel at the cap" passes with it, and "channel
    // over the cap" adds one more c to make 128 and be refused.
    const std::string chan127(127, 'c');
    // The number rows spell out how the bot reads a bad value. Words read as 0. "3O" keeps its
    // leading digits, 3. A minus sign is dropped, so -60 reads as 60. Digits past the range clamp
    // to 2147483647. In "channel over the cap", a good CHAN comes before the long one, yet only
    // one problem is expected: a refused CHAN brings no given-again warning.
    const Case cases[] = {
        {"flag with a value", std::string(kGood) + "BANCHAT off\n",
         "config.txt:5: BANCHAT takes no value; the words after it are ignored and the setting is "
         "on",
         false},
        {"another flag with a value", std::string(kGood) + "IGNOREGUESTS no\n",
         "config.txt:5: IGNOREGUESTS takes no value; the words after it are ignored and the "
         "setting is on",
         false},
        {"a bare flag is fine", std::string(kGood) + "BANUNKNOWNPRODUCT\n", "", false},
        {"number in words", std::string(kGood) + "TIMEKICK thirty\n",
         "config.txt:5: TIMEKICK is not a whole number of minutes; the bot reads it as 0 (off)",
         false},
        {"letter O for a zero", std::string(kGood) + "AUTOPURGE 3O\n",
         "config.txt:5: AUTOPURGE is not a whole number of days; the bot reads it as 3", false},
        {"whole numbers with blanks and a plus sign are fine",
         std::string(kGood) + "TIMEKICK  30 \nAUTOPURGE +7\n", "", false},
        {"a negative number: the sign is dropped", std::string(kGood) + "TIMEKICK -1\n",
         "config.txt:5: TIMEKICK -1 is negative; the bot drops the sign and reads it as 1", false},
        {"minus zero is zero", std::string(kGood) + "AUTOPURGE -0\n", "", false},
        {"the largest whole number is fine", std::string(kGood) + "AUTOPURGE 002147483647\n", "",
         false},
        {"a delay in words", std::string(kGood) + "SAVEDELAY a minute\n",
         "config.txt:5: SAVEDELAY is not a whole number of seconds; the bot reads it as 0 (off)",
         false},
        {"a negative delay", std::string(kGood) + "SAVEDELAY -60\n",
         "config.txt:5: SAVEDELAY -60 is negative; the bot drops the sign and reads it as 60",
         false},
        {"a number too large to hold", std::string(kGood) + "AUTOPURGE 99999999999\n",
         "config.txt:5: AUTOPURGE is not a whole number of days; the bot reads it as 2147483647",
         false},
        {"two letters swapped", std::string(kGood) + "SEVRER other\n",
         "config.txt:5: SEVRER is not a key (did you mean SERVER?); the line is ignored", false},
        {"one letter missing", std::string(kGood) + "TIMEKIK 3\n",
         "config.txt:5: TIMEKIK is not a key (did you mean TIMEKICK?); the line is ignored", false},
        {"one letter added", std::string(kGood) + "TAGBANS [x]\n",
         "config.txt:5: TAGBANS is not a key (did you mean TAGBAN?); the line is ignored", false},
        {"one letter changed", std::string(kGood) + "OWNEK Zed\n",
         "config.txt:5: OWNEK is not a key (did you mean OWNER?); the line is ignored", false},
        {"comments stay quiet",
         std::string(kGood) + "# SERVER old\n#NOTE\n; x\nnote in lower case\n", "", false},
        {"an upper-case word that is no key", std::string(kGood) + "CHANNEL x\n",
         "config.txt:5: CHANNEL is not a key; the line is ignored", false},
        {"another", std::string(kGood) + "NOTE the bot\n",
         "config.txt:5: NOTE is not a key; the line is ignored", false},
        {"a key spelt with an underscore", std::string(kGood) + "IGNORE_GUESTS\n",
         "config.txt:5: IGNORE_GUESTS is not a key (did you mean IGNOREGUESTS?); the line is "
         "ignored",
         false},
        {"a short slip", std::string(kGood) + "PAS x\n",
         "config.txt:5: PAS is not a key (did you mean PASS?); the line is ignored", false},
        {"key and value joined by '='", std::string(kGood) + "PORT=7000\n",
         "config.txt:5: PORT followed by '=' is not a key: a key and its value are separated by "
         "blanks; the line is ignored",
         false},
        {"key and value joined by ':' and a blank", std::string(kGood) + "PORT: 7000\n",
         "config.txt:5: PORT followed by ':' is not a key: a key and its value are separated by "
         "blanks; the line is ignored",
         false},
        {"the value of a joined PASS is not repeated", std::string(kGood) + "PASS=hunter2\n",
         "config.txt:5: PASS followed by '=' is not a key: a key and its value are separated by "
         "blanks; the line is ignored",
         false},
        {"a longer key is not a joined one", std::string(kGood) + "CHANNELBOTS a b\n", "", false},
        {"words after a password", "SERVER s\nNAME Bot\nCHAN Lobby\nPASS my secret\n",
         "config.txt:4: PASS takes one word; the words after it are ignored", false},
        {"words after a name", "SERVER s\nPASS pw\nCHAN Lobby\nNAME my bot\n",
         "config.txt:4: NAME takes one word; the words after it are ignored", false},
        {"words after a port", std::string(kGood) + "PORT 6112 default\n",
         "config.txt:5: PORT takes one word; the words after it are ignored", false},
        {"a reply-list entry that is no command", std::string(kGood) + "WHISPERBACK seen whoami\n",
         "config.txt:5: WHISPERBACK whoami is not a command; the entry changes nothing", false},
        {"reply lists name built-ins in any case, help and later COMMANDs",
         std::string(kGood) + "TALKBACK Seen help hello\nCOMMAND hello {hi}\n", "", false},
        {"a tab inside the channel's name", "SERVER s\nNAME Bot\nPASS pw\nCHAN Watch\tTower\n",
         "config.txt:4: CHAN ends at the tab; the text after it is ignored", false},
        {"a tab inside a greeting", std::string(kGood) + "GUESTMSG hi\t%name\n",
         "config.txt:5: GUESTMSG ends at the tab; the text after it is ignored", false},
        {"a tab only before the line end", "SERVER s\nNAME Bot\nPASS pw\nCHAN Tower\t\r\n", "",
         false},
        {"servers with ports of their own, and IPv6 ones",
         std::string(kGood) + "SERVER 127.0.0.1:6112 ::1 [::1]:7000 chat.example.org:1\n", "",
         false},
        {"a server whose port is out of range", std::string(kGood) + "SERVER host:99999\n",
         "config.txt:5: SERVER host:99999 is not a host, host:port, IPv6 address or [IPv6 "
         "address]:port with a port from 1 to 65535",
         true},
        {"a bracket left open", std::string(kGood) + "SERVER [::1\n",
         "config.txt:5: SERVER [::1 is not a host, host:port, IPv6 address or [IPv6 address]:port "
         "with a port from 1 to 65535",
         true},
        {"channel of blanks", "SERVER s\nNAME Bot\nPASS pw\nCHAN    \n",
         "config.txt:4: CHAN has only blanks: the channel's name is empty", true},
        {"channel at the cap", "SERVER s\nNAME Bot\nPASS pw\nCHAN " + chan127 + "\n", "", false},
        {"channel over the cap", "SERVER s\nNAME Bot\nPASS pw\nCHAN Lobby\nCHAN " + chan127 + "c\n",
         "config.txt:5: CHAN is longer than 127 characters", true},
        {"byte-order mark", "\xEF\xBB\xBF" + std::string(kGood),
         "config.txt:1: the file starts with a UTF-8 byte-order mark; it is skipped", false},
    };
    // Every row builds its files from scratch, so no planted line or mark carries over to the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MemoryFileSystem files;
        // Without an owner every file would also be warned about that.
        files.files["config.txt"] = c.config + "OWNER Zed\n";
        // The is_command_word predicate lets the checker tell a reply-list entry that names a
        // command from one that does not. The WHISPERBACK whoami row needs it, and so does the
        // TALKBACK row that names a later COMMAND.
        CheckReport report = check_files(files, is_command_word);
        if (c.expected.empty()) {
            // A message streamed into a gtest check is only built when the check fails, so
            // problems[0] is read only when the list is not empty. On failure it shows the
            // unexpected message.
            EXPECT_TRUE(report.problems.empty()) << report.problems[0];
            EXPECT_TRUE(report.ok);
            // Clean rows stop here, because the count checks below assume exactly one problem.
            continue;
        }
        // ASSERT ends the row on a wrong count before problems[0] is indexed.
        ASSERT_EQ(report.problems.size(), 1u);
        EXPECT_EQ(report.problems[0], c.expected);
        EXPECT_EQ(report.ok, !c.fault);
        // Every problem is exactly one fault or one warning, so a single problem makes these two
        // counts 0 and 1 in one order or the other.
        EXPECT_EQ(report.faults, c.fault ? 1u : 0u);
        EXPECT_EQ(report.warnings, c.fault ? 0u : 1u);
    }
}

// Values written in quotes, as other programs' files have them, and a key
// of one value given twice: warned about, the bot starts all the same.
TEST(CheckOperatorMistakes, QuotedValuesAndKeysGivenAgain) {
    // Most rows only warn, so starts defaults to true. Only the refused-value rows, whose value
    // the bot will not take, pass false.
    struct Case {
        const char* label;
        std::string config;
        std::vector<std::string> expected;
        bool starts = true;  // the bot would start
    };
    // The shared end of every quote warning. It says the quote marks are kept in the value, not
    // stripped.
    constexpr const char* kQuoted = "the quotes are part of the value";
    // A quote warning needs the same mark at both ends of the whole value. One end only, two
    // different marks, a lone mark, or quotes inside the text are all silent. A given-again
    // warning names the line it replaces, which is the previous one. In the GUESTMSG row, the
    // lines are the fifth, seventh and eighth, so the eighth replaces the seventh, not the fifth.
    // A line with no value, or a refused one, replaces nothing.
    const Case cases[] = {
        {"a channel in double quotes",
         "SERVER s\nNAME Bot\nPASS pw\nCHAN \"Lantern Lounge\"\n",
         {std::string("config.txt:4: the value of CHAN is in quotes; ") + kQuoted}},
        {"a password in quotes is not shown",
         "SERVER s\nNAME Bot\nPASS \"hunter2\"\nCHAN Lobby\n",
         {std::string("config.txt:3: the value of PASS is in quotes; ") + kQuoted}},
        {"a name in single quotes",
         "SERVER s\nNAME 'Bot'\nPASS pw\nCHAN Lobby\n",
         {std::string("config.txt:2: the value of NAME is in quotes; ") + kQuoted}},
        {"a greeting in quotes, blanks around",
         std::string(kGood) + "AWAY  \"back soon\" \n",
         {std::string("config.txt:5: the value of AWAY is in quotes; ") + kQuoted}},
        {"a list of quoted words is told once",
         std::string(kGood) + "TAGBAN \"[a]\" '[b]' [c]\n",
         {std::string("config.txt:5: the value of TAGBAN is in quotes; ") + kQuoted}},
        {"a quoted server is told of its quotes only",
         "SERVER \"chat.example.org\"\nNAME Bot\nPASS pw\nCHAN Lobby\n",
         {std::string("config.txt:1: the value of SERVER is in quotes; ") + kQuoted}},
        {"a quote at one end only",
         "SERVER s\nNAME Bot\nPASS hunter2\"\nCHAN \"Lantern Lounge\n",
         {}},
        {"different quotes at the ends", std::string(kGood) + "AWAY \"gone'\n", {}},
        {"a lone quote", std::string(kGood) + "AWAY \"\n", {}},
        {"quotes inside a value", std::string(kGood) + "TGREET Say \"hi\" to %name\n", {}},
        {"NAME twice",
         "SERVER s\nNAME First\nPASS pw\nCHAN Lobby\nNAME Second\n",
         {"config.txt:5: NAME given again; line 5 replaces line 2"}},
        {"PASS twice, neither shown",
         "SERVER s\nNAME Bot\nPASS hunter1\nCHAN Lobby\nPASS hunter2\n",
         {"config.txt:5: PASS given again; line 5 replaces line 3"}},
        {"PORT twice",
         std::string(kGood) + "PORT 7000\nPORT 7001\n",
         {"config.txt:6: PORT given again; line 6 replaces line 5"}},
        {"three lines, each replacing the one before",
         std::string(kGood) + "GUESTMSG a\nTIMEKICK 5\nGUESTMSG b\nGUESTMSG c\n",
         {"config.txt:7: GUESTMSG given again; line 7 replaces line 5",
          "config.txt:8: GUESTMSG given again; line 8 replaces line 7"}},
        {"a value warned about, then replaced",
         std::string(kGood) + "SAVEDELAY 5\nSAVEDELAY soon\n",
         {"config.txt:6: SAVEDELAY is not a whole number of seconds; the bot reads it as 0 (off)",
          "config.txt:6: SAVEDELAY given again; line 6 replaces line 5"}},
        {"a line without a value replaces nothing",
         std::string(kGood) + "LOGFILE bot.log\nLOGFILE\nAWAY back\nAWAY\t\n",
         {}},
        {"a refused value replaces nothing",
         "SERVER s\nNAME " + std::string(128, 'n') + "\nPASS pw\nCHAN Lobby\nNAME Bot\n",
         {"config.txt:2: NAME is longer than 127 characters"},
         false},
        {"lists add: SERVER, TAGBAN, COMMAND",
         std::string(kGood) + "SERVER t\nTAGBAN [a]\nTAGBAN [b]\nCOMMAND hi {a}\nCOMMAND bye {b}\n",
         {}},
        // CHAN and COMMAND add too, but the bot joins the first channel and
        // the last line of a command word answers.
        {"a second CHAN: what the bot does with it",
         std::string(kGood) + "CHAN Hall\nCHAN Kitchen\n",
         {"config.txt:5: CHAN given again: the bot joins only Lobby (line 4); Hall counts as its "
          "own channel only when the server moves it there, and it walks back to Lobby from it",
          "config.txt:6: CHAN given again: the bot joins only Lobby (line 4); Kitchen counts as "
          "its own channel only when the server moves it there, and it walks back to Lobby from "
          "it"}},
        {"a refused CHAN is not the one the bot joins",
         "SERVER s\nNAME Bot\nPASS pw\nCHAN   \nCHAN Lobby\n",
         {"config.txt:4: CHAN has only blanks: the channel's name is empty"},
         false},
        {"a COMMAND word again, in any letter case: the last line answers",
         std::string(kGood) + "COMMAND hi {a}\nCOMMAND rules {r}\nCOMMAND HI {b}\nCOMMAND Hi {c}\n",
         {"config.txt:7: COMMAND HI given again; line 7 answers, line 5 is never used",
          "config.txt:8: COMMAND Hi given again; line 8 answers, line 7 is never used"}},
        {"a flag twice changes nothing",
         std::string(kGood) + "BANCHAT\nBANCHAT\nIGNOREGUESTS\n"
                              "IGNOREGUESTS\n",
         {}},
    };
    // The config gets OWNER Zed appended, so the missing-owner warning does not show up in every
    // row's expected list.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MemoryFileSystem files;
        files.files["config.txt"] = c.config + "OWNER Zed\n";
        CheckReport report = check_files(files, is_command_word);
        // The whole list is compared, so both the order and the number of warnings count. For
        // example, a bad SAVEDELAY on the sixth line is reported before its given-again warning.
        EXPECT_EQ(report.problems, c.expected);
        // Every password in these rows begins with hunter, so finding that text in any problem
        // would mean a password value had been echoed.
        for (const std::string& problem : report.problems) {
            EXPECT_EQ(problem.find("hunter"), std::string::npos) << problem;
        }
        // Quotes and repeated keys never stop the bot. Only an over-long NAME or a blank CHAN,
        // which are refused, turn the verdict false.
        EXPECT_EQ(report.ok, c.starts);
    }
}

// A SERVER entry that no resolver could turn into an address is kept (and
// tried), but named.
TEST(CheckOperatorMistakes, ServersThatCanNeverBeReached) {
    // Each row is a single SERVER line and the warnings it should bring.
    struct Case {
        const char* line;
        std::vector<std::string> expected;
    };
    // Each bad word on a line gets its own warning, and all of them carry that line's number. Good
    // words next to a bad one stay quiet. The last row gathers the accepted forms, among them an
    // IPv6 address with a zone and a bracketed address with a port, and expects nothing.
    const Case cases[] = {
        {"SERVER 999.999.999.999",
         {"config.txt:5: SERVER 999.999.999.999 is neither an address nor a host name; the bot "
          "would try it in vain"}},
        {"SERVER chat.example.org 256.1.1.1:6112 ...",
         {"config.txt:5: SERVER 256.1.1.1:6112 is neither an address nor a host name; the bot "
          "would try it in vain",
          "config.txt:5: SERVER ... is neither an address nor a host name; the bot would try it "
          "in vain"}},
        {"SERVER [chat..example.org]:7000",
         {"config.txt:5: SERVER [chat..example.org]:7000 is neither an address nor a host name; "
          "the bot would try it in vain"}},
        {"SERVER 127.0.0.1:6112 chat.example.org. [::1]:7000 fe80::1%eth0 [::ffff:10.0.0.1]", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        MemoryFileSystem files;
        // The SERVER line under test sits fifth, after the four lines of kGood and before OWNER.
        files.files["config.txt"] = std::string(kGood) + c.line + "\nOWNER Zed\n";
        CheckReport report = check_files(files, is_command_word);
        EXPECT_EQ(report.problems, c.expected);
        // An address that can never resolve is kept and tried in vain, so it is only a warning and
        // ok stays true.
        EXPECT_TRUE(report.ok);
    }
}

// A '#' after a value is read as part of it: the value is kept (a channel
// or a greeting may hold one), but every key's line is told of it, and the
// servers a SERVER line would try are named.
TEST(CheckOperatorMistakes, ACommentAfterAValueStaysInItAndIsToldOf) {
    // Each row plants lines after the first three, lists the expected warnings, and may check the
    // parsed Config to show what the bot would really use.
    struct Case {
        const char* label;
        // These lines start on the fourth line of the file, which is why CHAN's warnings say
        // config.txt:4 and the others config.txt:5.
        std::string lines;  // after SERVER, NAME and PASS (lines 1 to 3)
        std::vector<std::string> expected;
        // What the reader made of it, where the row is about a value.
        std::function<void(const Config&)> value = nullptr;
    };
    // The shared end of every trailing-comment warning. The SERVER rows add the words the bot
    // would try as servers.
    constexpr const char* kTold = "; a comment needs a line of its own";
    // A '#' counts as a trailing comment only after a blank inside a value. A value that starts
    // with '#', a '#' inside a word, and a '#' inside a COMMAND's braces are silent. After a tab,
    // the tab warning is given instead, since the tab already ends the value. For PASS, the
    // comment's text is left out of the message so that no password-like text is shown.
    const Case cases[] = {
        {"a channel",
         "CHAN Test Room # main room\n",
         {std::string("config.txt:4: CHAN ends in '# main room'") + kTold},
         [](const Config& c) {
             // The channel's name keeps the comment as written, blanks and all, because the reader
             // does not strip it.
             EXPECT_EQ(c.connection.home_channels,
                       (std::vector<std::string>{"Test Room # main room"}));
         }},
        {"a greeting",
         "CHAN Lobby\nTGREET Welcome %name # newcomer greeting\n",
         {std::string("config.txt:5: TGREET ends in '# newcomer greeting'") + kTold},
         [](const Config& c) {
             // The greeting also keeps the comment, which is why the warning matters: newcomers
             // would be sent the comment text.
             EXPECT_EQ(c.newcomer_greeting, "Welcome %name # newcomer greeting");
         }},
        {"servers: each word after the '#' is named",
         "CHAN Lobby\nSERVER 127.0.0.1:16299  # local sim\n",
         {std::string("config.txt:5: SERVER ends in '# local sim'") + kTold +
          ": the bot would try #, local and sim as servers"},
         [](const Config& c) {
             // The servers add up across lines: s from the first line, then each blank-separated
             // word of this line, so #, local and sim become three more servers.
             EXPECT_EQ(c.connection.servers,
                       (std::vector<std::string>{"s", "127.0.0.1:16299", "#", "local", "sim"}));
         }},
        {"a lone '#' after a server",
         "CHAN Lobby\nSERVER chat.example.org #\n",
         {std::string("config.txt:5: SERVER ends in '#'") + kTold +
          ": the bot would try # as a server"}},
        {"a password's comment is not repeated",
         "CHAN Lobby\nPASS hunter2 # hunter3\n",
         {"config.txt:5: PASS ends in a comment; a comment needs a line of its own",
          "config.txt:5: PASS given again; line 5 replaces line 3"}},
        {"words before the comment are still told of",
         "CHAN Lobby\nNAME my bot # the name\n",
         {"config.txt:5: NAME takes one word; the words after it are ignored",
          std::string("config.txt:5: NAME ends in '# the name'") + kTold,
          "config.txt:5: NAME given again; line 5 replaces line 2"}},
        {"a number: read as written before the comment",
         "CHAN Lobby\nTIMEKICK 30 # minutes\n",
         {std::string("config.txt:5: TIMEKICK ends in '# minutes'") + kTold},
         [](const Config& c) { EXPECT_EQ(c.timekick_limit, 30); }},
        {"a flag",
         "CHAN Lobby\nBANCHAT # no chat users\n",
         {std::string("config.txt:5: BANCHAT ends in '# no chat users'") + kTold},
         [](const Config& c) { EXPECT_TRUE(c.barred_products[kProductChat]); }},
        {"a one-word value",
         "CHAN Lobby\nLOGFILE bot.log\t# the log\n",
         {std::string("config.txt:5: LOGFILE ends in '# the log'") + kTold}},
        {"a list",
         "CHAN Lobby\nTAGBAN [a] #clan\n",
         {std::string("config.txt:5: TAGBAN ends in '#clan'") + kTold}},
        {"a command: outside its templates only",
         "CHAN Lobby\nCOMMAND hi {You are #1} # hi\n",
         {std::string("config.txt:5: COMMAND ends in '# hi'") + kTold},
         [](const Config& c) {
             // COMMAND is checked outside its braces only: the '#' inside the template stays part
             // of the text and is not warned about.
             ASSERT_EQ(c.custom_commands.size(), 1u);
             EXPECT_EQ(c.custom_commands[0].templates, (std::vector<std::string>{"You are #1"}));
         }},
        {"a '#' meant in a text is told of all the same",
         "CHAN Lobby\nAWAY back at #2\n",
         {std::string("config.txt:5: AWAY ends in '#2'") + kTold}},
        {"a value that begins with '#'", "CHAN #lobby\nTAGBAN #clan\nCOMMAND #x {y}\n", {}},
        {"a '#' inside a word", "CHAN Lobby#2\nTGREET Hi#there\nCOMMAND hi {a # b}\n", {}},
        {"after the tab: not in the value, which the tab ends",
         "CHAN Lobby\nAWAY back soon\t# comment\n",
         {"config.txt:5: AWAY ends at the tab; the text after it is ignored"}},
        {"comment lines stay quiet", "CHAN Lobby\n# CHAN old # room\n#\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MemoryFileSystem files;
        // The first three lines are fixed, so a row's CHAN is the fourth line. OWNER comes last to
        // keep the missing-owner warning out.
        files.files["config.txt"] = "SERVER s\nNAME Bot\nPASS pw\n" + c.lines + "OWNER Zed\n";
        const CheckReport report = check_files(files, is_command_word);
        EXPECT_EQ(report.problems, c.expected);
        // A trailing comment is only a warning in every row, because the value is still taken.
        EXPECT_TRUE(report.ok);
        for (const std::string& problem : report.problems) {
            EXPECT_EQ(problem.find("hunter"), std::string::npos) << problem;
        }
        // This parses the same config text with parse_config, so the value checks see what the bot
        // itself reads, not only what the checker says.
        if (c.value) c.value(parse_config(files.files["config.txt"]).config);
    }
}

// METRICSFILE: a name that collectors read and that no file of the bot's
// own has, a folder that takes it.
TEST(CheckOperatorMistakes, TheMetricsFileIsNamedAsCollectorsReadIt) {
    // METRICSFILE rows: some lines, the problems expected, and whether the bot would still start.
    struct Case {
        const char* label;
        std::string lines;
        std::vector<std::string> expected;
        bool starts = true;
    };
    // A name not ending in .prom, or one shared with LOGFILE, is a fault, so starts is false. A
    // folder that cannot be written, a second METRICSFILE, or extra words are only warnings. Even
    // the bot's own database.txt is caught by the .prom rule.
    const Case cases[] = {
        {"in the working folder", "METRICSFILE channelbot.prom\n", {}},
        {"anywhere else", "METRICSFILE /run/channelbot/lobby.prom\n", {}},
        {"not a .prom file",
         "METRICSFILE metrics.txt\n",
         {"config.txt:5: METRICSFILE metrics.txt does not end in .prom; metrics collectors read "
          "only such files"},
         false},
        {"one of the bot's own files",
         "METRICSFILE database.txt\n",
         {"config.txt:5: METRICSFILE database.txt does not end in .prom; metrics collectors read "
          "only such files"},
         false},
        {"the log file",
         "LOGFILE bot.prom\nMETRICSFILE bot.prom\n",
         {"config.txt:6: METRICSFILE bot.prom is also the LOGFILE; the metrics would replace the "
          "log every minute"},
         false},
        {"a folder that is not there",
         "METRICSFILE gone/bot.prom\n",
         {"config.txt:5: METRICSFILE gone/bot.prom cannot be written (its folder is missing or not "
          "writable); no metrics would be written"}},
        {"given twice",
         "METRICSFILE a.prom\nMETRICSFILE b.prom\n",
         {"config.txt:6: METRICSFILE given again; line 6 replaces line 5"}},
        {"two words",
         "METRICSFILE a.prom b.prom\n",
         {"config.txt:5: METRICSFILE takes one word; the words after it are ignored"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MemoryFileSystem files;
        files.files["config.txt"] = std::string(kGood) + c.lines + "OWNER Zed\n";
        // Writability is checked through the name metrics_temp_file gives for the .prom file, not
        // the .prom file itself, so that is the name marked unappendable here. The mark is
        // harmless in the rows that use another folder.
        files.unappendable.insert(metrics_temp_file("gone/bot.prom"));
        const CheckReport report = check_files(files, is_command_word);
        EXPECT_EQ(report.problems, c.expected);
        // The verdict alone tells the fault rows apart, since each row has at most one problem.
        EXPECT_EQ(report.ok, c.starts);
    }
}

// This is the only test that leaves OWNER out. The result is one file-wide warning with no line
// number, and the bot would still start.
TEST(CheckOperatorMistakes, NoOwnerIsAWarningOfTheWholeFile) {
    MemoryFileSystem files;
    files.files["config.txt"] = kGood;
    CheckReport report = check_files(files);
    ASSERT_EQ(report.problems.size(), 1u);
    EXPECT_EQ(report.problems[0],
              "config.txt: OWNER is missing: no user is made Master, so nobody may promote, reload "
              "or shut the bot down");
    EXPECT_TRUE(report.ok);
}

// Two LOGFILE lines: the given-again warning for the sixth line comes before that same line's
// write warning. Only the later file, which is the one kept, is checked for writing.
TEST(CheckOperatorMistakes, LogFileThatCannotBeWrittenIsNamedWithItsLine) {
    MemoryFileSystem files;
    files.files["config.txt"] =
        std::string(kGood) + "LOGFILE old.log\nLOGFILE gone/bot.log\nOWNER Zed\n";
    files.unappendable.insert("gone/bot.log");
    CheckReport report = check_files(files);
    ASSERT_EQ(report.problems.size(), 2u);
    EXPECT_EQ(report.problems[0], "config.txt:6: LOGFILE given again; line 6 replaces line 5");
    EXPECT_EQ(report.problems[1],
              "config.txt:6: LOGFILE gone/bot.log cannot be written (its folder is missing or not "
              "writable); nothing would be logged");
    // A log that cannot be written only costs logging, so it is a warning and ok stays true.
    EXPECT_TRUE(report.ok);
}

// The status follows what the bot would do: it starts with warnings, and
// refuses an unreadable data file as it refuses a configuration fault.
TEST(CheckOperatorMistakes, VerdictAndCounts) {
    // Each row sets the config, at most one unreadable file and an optional damaged database, then
    // the verdict and the summary sentence expected.
    struct Case {
        const char* label;
        std::string config;
        const char* unreadable;  // nullptr: none
        std::string damaged_database;
        bool ok;
        std::string summary;
    };
    // "warnings of both files" adds three warnings: Server in the wrong case, a COMMAND with no
    // template, and the garbage database line. "faults and a warning" is missing SERVER and CHAN
    // (two faults), and BANCHAT on is the one warning. An unreadable data file is counted as a
    // fault.
    const Case cases[] = {
        {"clean, in a new folder", kGood, nullptr, "", true, "config.txt looks fine"},
        {"one warning", std::string(kGood) + "BANCHAT yes\n", nullptr, "", true,
         "1 warning: the bot would start"},
        {"warnings of both files", std::string(kGood) + "Server x\nCOMMAND hi\n", nullptr,
         "garbage\n", true, "3 warnings: the bot would start"},
        {"unreadable mail.txt", kGood, "mail.txt", "", false,
         "1 fault, 0 warnings: the bot would not start"},
        {"unreadable database.txt", std::string(kGood) + "BANCHAT on\n", "database.txt", "", false,
         "1 fault, 1 warning: the bot would not start"},
        {"faults and a warning", "NAME Bot\nPASS pw\nBANCHAT on\n", nullptr, "", false,
         "2 faults, 1 warning: the bot would not start"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MemoryFileSystem files;
        files.files["config.txt"] = c.config + "OWNER Zed\n";
        if (!c.damaged_database.empty()) files.files["database.txt"] = c.damaged_database;
        // The file is written empty first, so it exists, and is then marked unreadable. That gives
        // the read failure, not the missing-file note.
        if (c.unreadable) {
            files.files[c.unreadable] = "";
            files.unreadable.insert(c.unreadable);
        }
        CheckReport report = check_files(files);
        EXPECT_EQ(report.ok, c.ok);
        // Every problem must be counted once, either as a fault or as a warning.
        EXPECT_EQ(report.problems.size(), report.faults + report.warnings);
        EXPECT_EQ(check_summary(report), c.summary);
    }
}

// Members are set up in the order they are declared. parts must come before bot, because bot is
// built with it, and both are wired to the same fake services.
struct Startup {
    FakeServices fakes;
    BotParts parts{fakes.services()};
    ChannelBot bot{fakes.services(), parts};
};

// These two general lines belong only to a missing NAME, PASS or CHAN. The advice flag in each row
// says whether they must follow.
constexpr const char* kTwoMessages =
    "You must specify a name, password and channel!\n"
    "Make sure you have edited config.txt properly!\n";

// Every problem is named as --check names it; the two general messages
// follow only a missing NAME, PASS or CHAN, which they are about.
TEST(StartupTellsWhatIsWrong, FaultsAreNamedAsTheCheckNamesThem) {
    // Each row gives a config, the problem lines the console must show, and whether the two
    // general lines come after them.
    struct Case {
        const char* label;
        std::string config;
        std::string named;
        bool advice;
    };
    const Case cases[] = {
        {"no SERVER", "NAME n\nPASS pw\nCHAN c\nOWNER o\n", "config.txt: SERVER is missing\n",
         false},
        {"no NAME and no CHAN", "SERVER s\nPASS pw\nOWNER o\n",
         "config.txt: NAME is missing\nconfig.txt: CHAN is missing\n", true},
        {"CHAN over the cap",
         "SERVER s\nNAME n\nPASS pw\nCHAN " + std::string(128, 'c') + "\nOWNER o\n",
         "config.txt:4: CHAN is longer than 127 characters\n", false},
        {"CHAN of blanks", "SERVER s\nNAME n\nPASS pw\nCHAN  \nOWNER o\n",
         "config.txt:4: CHAN has only blanks: the channel's name is empty\n", false},
        {"warnings come along with the fault", "SERVER s\nNAME n\nPASS pw my secret\nPORT 0\n",
         "config.txt:3: PASS takes one word; the words after it are ignored\n"
         "config.txt:4: PORT 0 is not a whole number from 1 to 65535\n"
         "config.txt: CHAN is missing\n"
         "config.txt: OWNER is missing: no user is made Master, so nobody may promote, reload or "
         "shut the bot down\n",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Startup s;
        s.fakes.files.files["config.txt"] = c.config;
        // 255 is the refused start. The console must show the start line, then the problems in the
        // checker's order, then the advice when it applies, and nothing else. Since no connection
        // is tried, the refusal happens before the network is touched.
        EXPECT_EQ(s.bot.start_up(), 255);
        EXPECT_EQ(s.fakes.console.output, "Started channelbot " CHANNELBOT_VERSION " in .\n" +
                                              c.named + (c.advice ? kTwoMessages : ""));
        // In the fifth row, PASS has extra words, and none of them may be printed.
        EXPECT_TRUE(s.fakes.network.attempts.empty());
        // The password never reaches the console or the log.
        EXPECT_EQ(s.fakes.console.output.find("secret"), std::string::npos);
    }
}

// A start that goes on prints the warnings --check would print, with the same
// words, on the console and in the log, before it connects.
TEST(StartupTellsWhatIsWrong, WarningsAreThoseOfTheCheckAndAreLogged) {
    // This config brings four warnings and no fault: TIMEKICK -1, WHISPERBACK whoami, PORT=7000,
    // and the missing OWNER. start_up returning nullopt means the bot goes on to connect.
    Startup s;
    const std::string config =
        "SERVER s\nNAME Bot\nPASS pw\nCHAN Lobby\nLOGFILE bot.log\nTIMEKICK -1\n"
        "WHISPERBACK whoami seen\nPORT=7000\n";
    s.fakes.files.files["config.txt"] = config;
    EXPECT_EQ(s.bot.start_up(), std::nullopt);

    // A separate file system gives the checker the same config text without the files the start-up
    // writes, such as bot.log, so the expected lines come from the checker alone.
    MemoryFileSystem check_files_only;
    check_files_only.files["config.txt"] = config;
    const CheckReport report = check_files(check_files_only, is_command_word);
    ASSERT_EQ(report.warnings, 4u);
    std::string expected = "Started channelbot " CHANNELBOT_VERSION " in .\n";
    for (const std::string& p : report.problems) expected += p + "\n";
    const std::string& console = s.fakes.console.output;
    // The console must begin with the start line and every warning, in the checker's order and
    // words, before anything the connection prints.
    EXPECT_EQ(console.substr(0, expected.size()), expected);
    const std::string& log = s.fakes.files.files["bot.log"];
    // A warning must also reach bot.log as its own line, stamped with the fake clock's time.
    EXPECT_NE(log.find("2000-01-01 00:00:00 " + report.problems[1] + "\n"), std::string::npos)
        << log;
}

// A file saved with a byte-order mark keeps its first key.
TEST(StartupTellsWhatIsWrong, ByteOrderMarkBeforeTheFirstKeyIsSkipped) {
    // The byte-order mark sits right before NAME on the first line, with SERVER moved to the end.
    Startup s;
    s.fakes.files.files["config.txt"] = "\xEF\xBB\xBFNAME Bot\nPASS pw\nCHAN Lobby\nSERVER s\n";
    EXPECT_EQ(s.bot.start_up(), std::nullopt) << s.fakes.console.output;
    // own_name being Bot shows the first key was read after the mark was skipped, not lost with
    // it.
    EXPECT_EQ(s.parts.session().own_name, "Bot");
}

// A log file that cannot be written is reported once on the console, not again for each later
// line.
TEST(StartupTellsWhatIsWrong, UnwritableLogFileIsReportedOnceOnTheConsole) {
    Startup s;
    s.fakes.files.files["config.txt"] = std::string(kGood) + "LOGFILE gone/bot.log\n";
    s.fakes.files.unappendable.insert("gone/bot.log");
    EXPECT_EQ(s.bot.start_up(), std::nullopt);
    // A later line that fails as well must not print the report a second time, but the line itself
    // still reaches the console.
    s.parts.log.log_line("a later line\n");
    const std::string& out = s.fakes.console.output;
    const std::string report =
        "Couldn't write log file gone/bot.log; lines go to the console only\n";
    ASSERT_NE(out.find(report), std::string::npos) << out;
    // Finding the report only once means the first and last place it appears are the same.
    EXPECT_EQ(out.find(report), out.rfind(report));
    EXPECT_NE(out.find("a later line\n"), std::string::npos);

    // Once the log works again, a new failure is reported again.
    s.fakes.files.unappendable.clear();
    s.parts.log.log_line("logged\n");
    // After the count of the lines it missed (all that start-up printed).
    const std::string log = s.fakes.files.files["gone/bot.log"];
    const std::string logged = " lines while it could not be written\n2000-01-01 00:00:00 logged\n";
    // An rfind starting at position 0 is a starts-with test. Once writing works again, the first
    // thing logged is the count of lines the log missed.
    EXPECT_EQ(log.rfind("2000-01-01 00:00:00 The log missed ", 0), 0u) << log;
    ASSERT_GE(log.size(), logged.size());
    // The count line ends, and the new line follows with its stamp, as the last bytes of the file.
    EXPECT_EQ(log.substr(log.size() - logged.size()), logged) << log;
    s.fakes.files.unappendable.insert("gone/bot.log");
    s.parts.log.log_line("lost\n");
    // out refers to the live console output, so it sees what is printed later. Once failing again,
    // the report is printed a second time, which shows that a working write resets the once-only
    // rule.
    EXPECT_EQ(out.find(report) != out.rfind(report), true);
}

}  // namespace
}  // namespace channelbot
