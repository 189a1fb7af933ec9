/*
 * Tests parse_config and two small helpers. The tests cover the order of list-valued keys, how
 * each kind of value is read, COMMAND templates, which problems are fatal and on which line, the
 * missing-config message and trim_blanks. parsed() puts the four required keys in front, so each
 * case supplies only the lines under test and gets a config that should be ok.
 */
#include "config/config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace channelbot {
namespace {

constexpr std::string_view kRequired = "NAME Bot\nPASS pw\nCHAN Lobby\nSERVER s\n";

// EXPECT rather than ASSERT: a failed parse is reported and the config is still returned for the
// case's own checks.
Config parsed(std::string_view extra) {
    ConfigReadResult r = parse_config(std::string(kRequired) + std::string(extra));
    EXPECT_TRUE(r.ok());
    return r.config;
}

TEST(ConfigLists, OrdersAreThoseTheBotSearches) {
    Config c = parse_config(
                   "SERVER alpha beta\nNAME Bot\nPASS pw\nCHAN X\nCHAN Y\nSERVER gamma\nCHAN Z\n"
                   "TAGBAN [a] [b]\nTAGBAN [c]\nWHISPERBACK seen who\nTALKBACK kick\n")
                   .config;
    EXPECT_EQ(c.connection.servers, (std::vector<std::string>{"alpha", "beta", "gamma"}));
    // The other lists come out newest first: each later word or line goes in front. The first
    // CHAN, X, ends up last yet is still the primary.
    EXPECT_EQ(c.connection.home_channels,
              (std::vector<std::string>{"Z", "Y", "X"}));  // X is primary
    EXPECT_EQ(c.tagbans, (std::vector<std::string>{"[c]", "[b]", "[a]"}));
    EXPECT_EQ(c.whisperback_commands, (std::vector<std::string>{"who", "seen"}));
    EXPECT_EQ(c.talkback_commands, (std::vector<std::string>{"kick"}));
}

TEST(ConfigValues, RestWordAndNumberKinds) {
    struct Case {
        const char* label;
        const char* line;
        std::function<void(const Config&)> check;
    };
    const Case cases[] = {
        {"CHAN trimmed, inner blank kept", "CHAN    Clan Hall   \n",
         [](const Config& c) { EXPECT_EQ(c.connection.home_channels.front(), "Clan Hall"); }},
        {"AWAY keeps one leading blank", "AWAY  gone fishing\n",
         [](const Config& c) { EXPECT_EQ(c.away_template, " gone fishing"); }},
        {"rest stops at a tab", "GUESTMSG hi %name\tignored\n",
         [](const Config& c) { EXPECT_EQ(c.status_greetings[1], "hi %name"); }},
        {"rest after a tab separator", "TGREET\t\tWelcome\n",
         [](const Config& c) { EXPECT_EQ(c.newcomer_greeting, "Welcome"); }},
        {"TIMEKICK negative stored as magnitude", "TIMEKICK -30\n",
         [](const Config& c) { EXPECT_EQ(c.timekick_limit, 30); }},
        {"TIMEKICK non-number is off", "TIMEKICK soon\n",
         [](const Config& c) { EXPECT_EQ(c.timekick_limit, 0); }},
        {"AUTOPURGE leading number", "AUTOPURGE 30days\n",
         [](const Config& c) { EXPECT_EQ(c.autopurge_limit, 30); }},
        {"SAVEDELAY off unless given", "",
         [](const Config& c) { EXPECT_EQ(c.save_delay_seconds, 0); }},
        {"SAVEDELAY in seconds", "SAVEDELAY 300\n",
         [](const Config& c) { EXPECT_EQ(c.save_delay_seconds, 300); }},
        {"SAVEDELAY negative stored as magnitude", "SAVEDELAY -30\n",
         [](const Config& c) { EXPECT_EQ(c.save_delay_seconds, 30); }},
        {"SAVEDELAY leading number", "SAVEDELAY 60 seconds\n",
         [](const Config& c) { EXPECT_EQ(c.save_delay_seconds, 60); }},
        {"PORT", "PORT 7000\n", [](const Config& c) { EXPECT_EQ(c.connection.port, 7000); }},
        {"flag keys", "IGNOREGUESTS yes\nBANCHAT\nBANDIABLODEMO\nBANUNKNOWNPRODUCT\n",
         [](const Config& c) {
             EXPECT_TRUE(c.ignore_guests);
             // The three BAN flags set barred_products 0, 1 and 6. Index 2 stays false, so the
             // indices are not consecutive by key.
             EXPECT_TRUE(c.barred_products[0]);
             EXPECT_TRUE(c.barred_products[1]);
             EXPECT_FALSE(c.barred_products[2]);
             EXPECT_TRUE(c.barred_products[6]);
         }},
        {"CHANNELBOTS split at spaces only", "CHANNELBOTS a b\tc\n",
         [](const Config& c) {
             // Only spaces split this list, so "b\tc" is one entry. The list is reversed like the
             // other lists.
             EXPECT_EQ(c.channel_bots, (std::vector<std::string>{"b\tc", "a"}));
         }},
        {"key without value changes nothing", "AWAY\nOWNER\n",
         [](const Config& c) {
             // A key with no value leaves the setting as it was: the AWAY optional stays empty
             // instead of becoming "".
             EXPECT_FALSE(c.away_template);
             EXPECT_EQ(c.owner_name, "");
         }},
        {"later single value wins", "OWNER a\nOWNER b\n",
         [](const Config& c) { EXPECT_EQ(c.owner_name, "b"); }},
        {"lower-case key ignored", "name Other\n",
         [](const Config& c) { EXPECT_EQ(c.connection.name, "Bot"); }},
        {"CRLF file", "LOGFILE bot.log\r\nTGREET hello\r\n",
         [](const Config& c) {
             EXPECT_EQ(c.log_file, "bot.log");
             EXPECT_EQ(c.newcomer_greeting, "hello");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        c.check(parsed(c.line));
    }
}

TEST(ConfigCommands, TemplatesInBracesNewestFirstAboutRefused) {
    // Six COMMAND lines but five commands: About is refused. A template runs from '{' to the first
    // '}', so "{a{b}" gives "a{b" and "{}" gives "". Text outside the braces, such as "junk", is
    // skipped.
    Config c = parsed(
        "COMMAND hello {Hi %name} junk {Welcome to %chan}\n"
        "COMMAND About {nope}\n"
        "COMMAND empty\n"
        "COMMAND open {never closed\n"
        "COMMAND hello {second}\n"
        "COMMAND braces {a{b} {}\n");
    // The list is newest first: braces, the second hello, open, empty, then the first hello. Both
    // hellos are kept, as separate entries.
    ASSERT_EQ(c.custom_commands.size(), 5u);
    EXPECT_EQ(c.custom_commands[0].name, "braces");
    EXPECT_EQ(c.custom_commands[0].templates, (std::vector<std::string>{"a{b", ""}));
    EXPECT_EQ(c.custom_commands[1].templates, (std::vector<std::string>{"second"}));
    EXPECT_EQ(c.custom_commands[2].name, "open");
    // A COMMAND with no name-only value or an unclosed brace is kept with no templates, not
    // dropped.
    EXPECT_TRUE(c.custom_commands[2].templates.empty());
    EXPECT_EQ(c.custom_commands[3].name, "empty");
    EXPECT_TRUE(c.custom_commands[3].templates.empty());
    EXPECT_EQ(c.custom_commands[4].templates,
              (std::vector<std::string>{"Hi %name", "Welcome to %chan"}));
}

TEST(ConfigFaults, RequiredKeysPortAndLengthCaps) {
    struct Case {
        const char* label;
        std::string text;
        bool ok;
        std::size_t line;  // of the first fatal problem (0: whole file)
        // NAME, PASS or CHAN missing: the start-up adds its general advice.
        bool login_key_missing = false;
    };
    const std::string long_name(128, 'n');
    const Case cases[] = {
        {"complete", std::string(kRequired), true, 0},
        {"no NAME", "PASS pw\nCHAN c\nSERVER s\n", false, 0, true},
        {"no PASS", "NAME n\nCHAN c\nSERVER s\n", false, 0, true},
        {"no CHAN", "NAME n\nPASS pw\nSERVER s\n", false, 0, true},
        {"CHAN without value", "NAME n\nPASS pw\nCHAN\nSERVER s\n", false, 0, true},
        // The bot would send "/join " without a channel.
        {"CHAN of blanks", "NAME n\nPASS pw\nCHAN   \nSERVER s\n", false, 3},
        {"no SERVER", "NAME n\nPASS pw\nCHAN c\n", false, 0},
        {"PORT 70000", std::string(kRequired) + "PORT 70000\n", false, 5},
        {"PORT 0", std::string(kRequired) + "PORT 0\n", false, 5},
        {"PORT word", std::string(kRequired) + "PORT http\n", false, 5},
        {"PORT 65535", std::string(kRequired) + "PORT 65535\n", true, 0},
        {"NAME of 127", "NAME " + long_name.substr(1) + "\nPASS pw\nCHAN c\nSERVER s\n", true, 0},
        {"NAME of 128", "NAME " + long_name + "\nPASS pw\nCHAN c\nSERVER s\n", false, 1},
        {"PASS of 128", "NAME n\nPASS " + long_name + "\nCHAN c\nSERVER s\n", false, 2},
        {"OWNER of 128", std::string(kRequired) + "OWNER " + long_name + "\n", false, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ConfigReadResult r = parse_config(c.text);
        EXPECT_EQ(r.ok(), c.ok);
        if (!c.ok) {
            ASSERT_FALSE(r.problems.empty());
            EXPECT_TRUE(r.problems.front().fatal);
            EXPECT_EQ(r.problems.front().line, c.line);
        }
        EXPECT_EQ(std::any_of(r.problems.begin(), r.problems.end(),
                              [](const ConfigProblem& p) { return p.login_key_missing; }),
                  c.login_key_missing);
    }
}

TEST(ConfigFaults, WrongCaseKeysAndIncompleteCommandsAreWarnings) {
    ConfigReadResult r =
        parse_config(std::string(kRequired) + "Server x\nCOMMAND hi {oops\nOWNER Zed\n");
    EXPECT_TRUE(r.ok());
    ASSERT_EQ(r.problems.size(), 2u);
    EXPECT_EQ(r.problems[0].line, 5u);
    EXPECT_FALSE(r.problems[0].fatal);
    EXPECT_EQ(r.problems[1].line, 6u);
}

// The path follows the prefix the build was configured with.
TEST(ConfigMissing, NamesTheInstalledExample) {
    // An absolute path ending in the fixed tail. The missing-config message quotes it whole.
    const std::string path(kInstalledExampleConfig);
    const std::string tail = "/share/channelbot/examples/config.txt";
    ASSERT_GT(path.size(), tail.size());
    EXPECT_EQ(path.front(), '/');
    EXPECT_EQ(path.substr(path.size() - tail.size()), tail);
    EXPECT_EQ(describe_missing_config(), "config.txt: missing; an example is in " + path);
}

TEST(TrimBlanks, RemovesOuterWhiteSpaceOnly) {
    // Tab, CR, LF, VT and FF count as blanks at either end. The inner blank between a and b stays.
    // All-blank and empty input both give "".
    EXPECT_EQ(trim_blanks(" \t a b \r\n\v\f"), "a b");
    EXPECT_EQ(trim_blanks("   "), "");
    EXPECT_EQ(trim_blanks(""), "");
}

}  // namespace
}  // namespace channelbot
