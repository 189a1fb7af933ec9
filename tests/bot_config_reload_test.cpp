// config.txt read again while the bot runs (SIGHUP, the rehash command):
// what changes at once, what waits for the next connection, and a file with
// faults that changes nothing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/roster.h"
#include "support/test_helpers.h"
#include "support/text_count.h"

namespace channelbot::testing {
namespace {

constexpr std::string_view kConfig =
    "SERVER sim\nNAME Bot\nPASS secret\nCHAN Lobby\nOWNER Mark\nLOGFILE bot.log\n";

// The bot in its channel with Gina (Guest), Olga (Operator) and Mark
// (Master) present; config.txt on disk as the bot read it.
struct Running : Roster {
    Running()
        : Roster({present("Gina", Guest), present("Olga", Operator), present("Mark", Master)},
                 kConfig) {
        h.fakes.files.files["config.txt"] = std::string(kConfig);
    }
    void edit(std::string_view extra) {
        h.fakes.files.files["config.txt"] = std::string(kConfig) + std::string(extra);
    }
};

TEST(Rehash, TemplatesCommandsBansAndFlagsTakeEffectAtOnce) {
    Running r;
    r.edit("COMMAND hello {Hi %name}\nTAGBAN [xx]\nIGNOREGUESTS\nTIMEKICK 30\n");
    EXPECT_EQ(whisper(r.h, "Mark", "rehash"), "/m Mark Configuration reloaded\r\n");
    EXPECT_EQ(talk(r.h, "Olga", "!hello"), "Hi Olga\r\n");
    EXPECT_EQ(r.h.parts->config.tagbans, (std::vector<std::string>{"[xx]"}));
    EXPECT_EQ(r.h.parts->config.timekick_limit, 30);
    // IGNOREGUESTS: Gina's command is not answered any more.
    EXPECT_EQ(talk(r.h, "Gina", "!hello"), "");
    // Spoken works too, for a Master.
    EXPECT_EQ(talk(r.h, "Mark", "!rehash"), "Configuration reloaded\r\n");
}

TEST(Rehash, OnlyAMasterMayHaveTheConfigurationReadAgain) {
    Running r;
    r.edit("COMMAND hello {Hi %name}\n");
    EXPECT_EQ(whisper(r.h, "Olga", "rehash"), "/m Olga You are not bot master\r\n");
    EXPECT_EQ(talk(r.h, "Gina", "!rehash"), "You are not bot master\r\n");
    // A stranger outside the channel is not even heard.
    EXPECT_EQ(whisper(r.h, "Mallory", "rehash"), "");
    EXPECT_EQ(talk(r.h, "Olga", "!hello"),
              "Unrecognized command.  Whisper 'help' to me for a list of commands\r\n");
    EXPECT_TRUE(r.h.parts->config.custom_commands.empty());
}

TEST(Rehash, AFileWithFaultsChangesNothingAndTheLogNamesThem) {
    struct Case {
        const char* label;
        std::optional<std::string> config;  // none: config.txt is gone; "FIFO": no regular file
        std::string answer;
        std::string logged;
    } cases[] = {
        {"one fault", std::string(kConfig) + "COMMAND hello {Hi}\nPORT 0\n",
         "/m Mark Kept the configuration in use: config.txt:8: PORT 0 is not a whole number from "
         "1 to 65535\r\n",
         "config.txt:8: PORT 0 is not a whole number from 1 to 65535\n"},
        {"several faults", std::string("SERVER [::1\nCOMMAND hello {Hi}\n"),
         "/m Mark Kept the configuration in use: config.txt:1: SERVER [::1 is not a host, "
         "host:port, IPv6 address or [IPv6 address]:port with a port from 1 to 65535; and 3 more "
         "in the log\r\n",
         "config.txt: NAME is missing\n"},
        {"no file", std::nullopt, "/m Mark Kept the configuration in use: config.txt: missing\r\n",
         "Couldn't read config.txt; the configuration in use is kept\n"},
        {"a FIFO in its place", std::string("FIFO"),
         "/m Mark Kept the configuration in use: config.txt is not a regular file\r\n",
         "config.txt is not a regular file; the configuration in use is kept\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Running r;
        if (c.config == "FIFO") {
            r.h.fakes.files.not_regular.insert("config.txt");
        } else if (c.config) {
            r.h.fakes.files.files["config.txt"] = *c.config;
        } else {
            r.h.fakes.files.files.erase("config.txt");
        }
        EXPECT_EQ(whisper(r.h, "Mark", "rehash"), c.answer);
        const std::string console = r.h.take_console();
        EXPECT_NE(console.find(c.logged), std::string::npos) << console;
        EXPECT_TRUE(r.h.parts->config.custom_commands.empty());
        EXPECT_EQ(r.h.parts->session().login_name, "Bot");
    }
}

TEST(Rehash, ConnectionSettingsWaitForTheNextConnection) {
    Running r;
    r.h.fakes.files.files["config.txt"] =
        "SERVER other:7000\nNAME Bot2\nPASS new\nCHAN Hall\nOWNER Mark\nLOGFILE bot.log\n";
    // The answer names what waits (PORT is 6112 in both files).
    EXPECT_EQ(whisper(r.h, "Mark", "rehash"),
              "/m Mark Configuration reloaded; SERVER, NAME, PASS and CHAN take effect at the next "
              "connection\r\n");
    EXPECT_NE(r.h.take_console().find("Configuration reloaded; SERVER, NAME, PASS and CHAN "
                                      "take effect at the next connection\n"),
              std::string::npos);
    // Still the old connection, channel and name.
    EXPECT_EQ(r.h.parts->session().login_name, "Bot");
    EXPECT_EQ(r.h.parts->config.connection.servers, (std::vector<std::string>{"sim"}));
    EXPECT_EQ(r.h.parts->channel.home_channel_name(), "Lobby");
    EXPECT_TRUE(r.h.parts->channel.in_home_channel());

    r.h.bot->between_passes();
    EXPECT_EQ(r.h.parts->session().login_name, "Bot");
    r.h.bot->before_connecting();
    EXPECT_EQ(r.h.parts->session().login_name, "Bot2");
    EXPECT_EQ(r.h.parts->config.connection.servers, (std::vector<std::string>{"other:7000"}));
    EXPECT_EQ(r.h.parts->channel.home_channel_name(), "Hall");
    EXPECT_EQ(r.h.parts->config.connection.name, "Bot2");
}

// A change undone by a second reload before the next connection waits no
// more: the answer lists nothing, and the next login uses the name in use.
TEST(Rehash, AChangeUndoneBeforeTheNextConnectionWaitsNoLonger) {
    Running r;
    r.h.fakes.files.files["config.txt"] =
        "SERVER sim\nNAME Bot2\nPASS secret\nCHAN Lobby\nOWNER Mark\nLOGFILE bot.log\n";
    EXPECT_EQ(whisper(r.h, "Mark", "rehash"),
              "/m Mark Configuration reloaded; NAME takes effect at the next connection\r\n");
    r.h.fakes.files.files["config.txt"] = std::string(kConfig);
    EXPECT_EQ(whisper(r.h, "Mark", "rehash"), "/m Mark Configuration reloaded\r\n");
    // The connection drops; the next one logs in as the first did.
    r.h.bot->end_connection();
    ASSERT_TRUE(r.h.bot->connect_and_login());
    EXPECT_EQ(r.h.take_sent(), std::string("\x03\x04") + "Bot\r\nsecret\r\n");
}

// A new SERVER list is walked from its first entry, however far the walk
// along the old one had got.
TEST(Rehash, ANewServerListIsWalkedFromItsFirstEntry) {
    BotHarness h("SERVER a b c\nNAME Bot\nPASS secret\nCHAN Lobby\n");
    h.bot->end_connection();
    ASSERT_TRUE(h.connect());  // on to b, the old list's second entry
    for (const char* host : {"x", "y", "z"}) h.fakes.network.hosts[host].close_after_script = false;
    h.fakes.files.files["config.txt"] = "SERVER x y z\nNAME Bot\nPASS secret\nCHAN Lobby\n";
    h.fakes.reload.pending = true;
    h.bot->between_passes();
    h.bot->end_connection();
    ASSERT_TRUE(h.bot->connect_and_login());
    EXPECT_EQ(h.fakes.network.attempts, (std::vector<std::string>{"a", "b", "x"}));
}

TEST(Rehash, ASecondReloadOfTheSameFileKeepsTheChangeWaiting) {
    Running r;
    r.edit("CHAN Hall\n");
    const std::string waiting =
        "/m Mark Configuration reloaded; CHAN takes effect at the next "
        "connection\r\n";
    EXPECT_EQ(whisper(r.h, "Mark", "rehash"), waiting);
    // The same file again: CHAN still differs from the channels in use.
    EXPECT_EQ(whisper(r.h, "Mark", "rehash"), waiting);
    r.h.bot->before_connecting();
    EXPECT_EQ(r.h.parts->channel.home_channels(), (std::vector<std::string>{"Hall", "Lobby"}));
}

TEST(Rehash, TheCommandSharesSighupsRequestAndIsAnsweredOnceApplied) {
    Running r;
    r.edit("COMMAND hello {Hi %name}\n");
    // The whisper is handled, but nothing is read or said before the safe
    // point between two passes.
    r.h.bot->on_event(r.h.parts->client.read_line("1004 WHISPER Mark 0010 \"rehash\""));
    EXPECT_TRUE(r.h.parts->config.custom_commands.empty());
    EXPECT_EQ(r.h.take_sent(), "");
    // A SIGHUP meanwhile is the same request: config.txt is read once.
    r.h.fakes.reload.pending = true;
    r.h.bot->between_passes();
    EXPECT_EQ(r.h.parts->config.custom_commands.size(), 1u);
    EXPECT_EQ(r.h.take_sent(), "/m Mark Configuration reloaded\r\n");
    const std::string console = r.h.take_console();
    EXPECT_EQ(count_of(console, "Configuration reloaded\n"), 1u) << console;
    EXPECT_EQ(count_of(console, "SIGHUP: reading config.txt again\n"), 1u) << console;
    // Answered once: the next safe point says nothing.
    r.h.bot->between_passes();
    EXPECT_EQ(r.h.take_sent(), "");
}

TEST(Rehash, ManyRequestsBeforeTheSafePointAreOneReloadAndOneAnswerACaller) {
    Running r;
    r.edit("COMMAND hello {Hi %name}\n");
    for (int i = 0; i < 200; ++i) {
        r.h.bot->on_event(r.h.parts->client.read_line("1004 WHISPER Mark 0010 \"rehash\""));
    }
    r.h.bot->between_passes();
    EXPECT_EQ(r.h.take_sent(), "/m Mark Configuration reloaded\r\n");
    EXPECT_EQ(count_of(r.h.take_console(), "Configuration reloaded\n"), 1u);
}

TEST(Rehash, SighupIsAnsweredAtTheNextSafePointOnly) {
    Running r;
    r.edit("COMMAND hello {Hi %name}\n");
    r.h.bot->between_passes();
    EXPECT_TRUE(r.h.parts->config.custom_commands.empty());  // no request yet

    r.h.fakes.reload.pending = true;
    r.h.bot->between_passes();
    EXPECT_EQ(r.h.parts->config.custom_commands.size(), 1u);
    const std::string console = r.h.take_console();
    EXPECT_NE(console.find("SIGHUP: reading config.txt again\nConfiguration reloaded\n"),
              std::string::npos)
        << console;
    EXPECT_EQ(r.h.take_sent(), "");  // nothing goes to the server
}

TEST(Rehash, TheLogFileChangesAtOnceAndANewOwnerIsSavedBeforeTheAnswer) {
    Running r;
    r.h.fakes.files.files["config.txt"] =
        "SERVER sim\nNAME Bot\nPASS secret\nCHAN Lobby\nOWNER Olga\nLOGFILE new.log\n";
    std::string database_when_answered;
    r.h.fakes.network.on_send = [&](std::string_view piece) {
        if (piece.find("Configuration reloaded") != std::string_view::npos)
            database_when_answered = r.h.database_file();
    };
    EXPECT_EQ(whisper(r.h, "Mark", "rehash"), "/m Mark Configuration reloaded\r\n");
    const std::string& new_log = r.h.fakes.files.files["new.log"];
    EXPECT_NE(new_log.find("Configuration reloaded\n"), std::string::npos) << new_log;
    EXPECT_EQ(r.h.fakes.files.files["bot.log"].find("Configuration reloaded"), std::string::npos);
    // Told means stored: Olga is Master in the file by the time the answer
    // goes out.
    EXPECT_EQ(r.h.parts->users().find_user("Olga")->status, Master);
    const std::size_t olga = database_when_answered.find("] *Olga\n");
    ASSERT_NE(olga, std::string::npos) << database_when_answered;
    const std::size_t line_start = database_when_answered.rfind('\n', olga);
    EXPECT_EQ(database_when_answered[line_start == std::string::npos ? 0 : line_start + 1], 'M')
        << database_when_answered;
}

}  // namespace
}  // namespace channelbot::testing
