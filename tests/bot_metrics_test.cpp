// The metrics file (METRICSFILE): the text exposition format of the figures
// a monitor reads, and the bot writing it once a minute in one step.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <sstream>
#include <string>
#include <vector>

#include "bot/metrics_reporter.h"
#include "bot/metrics_text.h"
#include "support/roster.h"
#include "support/test_helpers.h"
#include "support/text_count.h"

namespace channelbot::testing {
namespace {

// The samples of a metrics text: its lines that are not comments.
std::vector<std::string> samples(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line[0] != '#') out.push_back(line);
    }
    return out;
}

MetricsSnapshot busy_bot() {
    MetricsSnapshot s;
    s.version = "1.1.0";
    s.connected = true;
    s.channel = "Watch Tower";
    s.home_channel = true;
    s.operator_status = true;
    s.members = 12;
    s.records_by_status = {3, 4900, 80, 15, 2};
    s.botmail_waiting = 3;
    s.last_save_unix_seconds = 1797111420;
    s.database_save_failures = 2;
    s.mail_save_failures = 1;
    s.lines_sent = 5432;
    s.events_received = 98765;
    s.reconnects = 4;
    s.budget_lines_left_out = 17;
    s.console_lines_missed = 0;
    s.log_lines_missed = 2600;
    return s;
}

TEST(MetricsText, TheWholeFileOfABusyBot) {
    EXPECT_EQ(metrics_text(busy_bot()),
              "# HELP channelbot_build_info The version of the running program.\n"
              "# TYPE channelbot_build_info gauge\n"
              "channelbot_build_info{version=\"1.1.0\"} 1\n"
              "# HELP channelbot_connected Whether a connection to a chat server is open (1) or "
              "not (0).\n"
              "# TYPE channelbot_connected gauge\n"
              "channelbot_connected 1\n"
              "# HELP channelbot_channel_info The channel the server put the bot in on this "
              "connection; home is 1 for a channel of its own (CHAN). No sample while it is in "
              "none.\n"
              "# TYPE channelbot_channel_info gauge\n"
              "channelbot_channel_info{channel=\"Watch Tower\",home=\"1\"} 1\n"
              "# HELP channelbot_operator_status Whether the bot holds operator status in its "
              "channel (1) or not (0).\n"
              "# TYPE channelbot_operator_status gauge\n"
              "channelbot_operator_status 1\n"
              "# HELP channelbot_members Members of the channel the bot is in.\n"
              "# TYPE channelbot_members gauge\n"
              "channelbot_members 12\n"
              "# HELP channelbot_records Records of database.txt by status.\n"
              "# TYPE channelbot_records gauge\n"
              "channelbot_records{status=\"Banned\"} 3\n"
              "channelbot_records{status=\"Guest\"} 4900\n"
              "channelbot_records{status=\"Regular\"} 80\n"
              "channelbot_records{status=\"Operator\"} 15\n"
              "channelbot_records{status=\"Master\"} 2\n"
              "# HELP channelbot_botmail_waiting Botmails waiting for delivery.\n"
              "# TYPE channelbot_botmail_waiting gauge\n"
              "channelbot_botmail_waiting 3\n"
              "# HELP channelbot_last_save_timestamp_seconds When database.txt was last saved, in "
              "seconds since 1970-01-01 UTC. No sample before the first save.\n"
              "# TYPE channelbot_last_save_timestamp_seconds gauge\n"
              "channelbot_last_save_timestamp_seconds 1797111420\n"
              "# HELP channelbot_save_failures_total Saves of a data file that the disk refused, "
              "each retry counted.\n"
              "# TYPE channelbot_save_failures_total counter\n"
              "channelbot_save_failures_total{file=\"database.txt\"} 2\n"
              "channelbot_save_failures_total{file=\"mail.txt\"} 1\n"
              "# HELP channelbot_configuration_refused Whether config.txt was read again and "
              "refused for its faults, with none applied since (1) or not (0).\n"
              "# TYPE channelbot_configuration_refused gauge\n"
              "channelbot_configuration_refused 0\n"
              "# HELP channelbot_lines_sent_total Lines sent to the chat server.\n"
              "# TYPE channelbot_lines_sent_total counter\n"
              "channelbot_lines_sent_total 5432\n"
              "# HELP channelbot_events_received_total Event lines received from the chat "
              "server.\n"
              "# TYPE channelbot_events_received_total counter\n"
              "channelbot_events_received_total 98765\n"
              "# HELP channelbot_reconnects_total Connections made to a chat server after the "
              "first.\n"
              "# TYPE channelbot_reconnects_total counter\n"
              "channelbot_reconnects_total 4\n"
              "# HELP channelbot_budget_lines_left_out_total Lines of answers that the output "
              "budget left out; an answer not given at all counts as one.\n"
              "# TYPE channelbot_budget_lines_left_out_total counter\n"
              "channelbot_budget_lines_left_out_total 17\n"
              "# HELP channelbot_console_lines_missed_total Lines the console did not take.\n"
              "# TYPE channelbot_console_lines_missed_total counter\n"
              "channelbot_console_lines_missed_total 0\n"
              "# HELP channelbot_log_lines_missed_total Lines that did not reach the log file.\n"
              "# TYPE channelbot_log_lines_missed_total counter\n"
              "channelbot_log_lines_missed_total 2600\n");
}

// What changes from one bot to the next, each row by its sample lines.
TEST(MetricsText, SamplesFollowTheSnapshot) {
    struct Case {
        const char* label;
        MetricsSnapshot snapshot;
        std::vector<std::string> present;  // whole sample lines
        std::vector<std::string> absent;   // beginnings of sample lines
    };
    auto with = [](auto change) {
        MetricsSnapshot s = busy_bot();
        change(s);
        return s;
    };
    const Case cases[] = {
        {"not connected: in no channel, no rights, no members",
         with([](MetricsSnapshot& s) {
             s.connected = false;
             s.channel.reset();
             s.operator_status = false;
             s.members = 0;
         }),
         {"channelbot_connected 0", "channelbot_operator_status 0", "channelbot_members 0"},
         {"channelbot_channel_info"}},
        {"moved to another channel",
         with([](MetricsSnapshot& s) {
             s.channel = "Chat";
             s.home_channel = false;
         }),
         {"channelbot_channel_info{channel=\"Chat\",home=\"0\"} 1"},
         {}},
        {"never saved: no time to show",
         with([](MetricsSnapshot& s) { s.last_save_unix_seconds.reset(); }),
         {},
         {"channelbot_last_save_timestamp_seconds"}},
        {"a refused configuration",
         with([](MetricsSnapshot& s) { s.configuration_refused = true; }),
         {"channelbot_configuration_refused 1"},
         {}},
        {"counters past 32 bits",
         with([](MetricsSnapshot& s) { s.events_received = 123456789012ULL; }),
         {"channelbot_events_received_total 123456789012"},
         {}},
        // A server names the channel: nothing in the name can close the
        // label, start a line or leave the file invalid UTF-8.
        {"a hostile channel name",
         with([](MetricsSnapshot& s) { s.channel = "a\"} 1\nchannelbot_connected 0\n\\\xE9"; }),
         {"channelbot_channel_info{channel=\"a\\\"} 1\\\\x0Achannelbot_connected "
          "0\\\\x0A\\\\\\\\xE9\",home=\"1\"} 1"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<std::string> lines = samples(metrics_text(c.snapshot));
        for (const std::string& line : c.present) {
            EXPECT_THAT(lines, ::testing::Contains(line));
        }
        for (const std::string& start : c.absent) {
            for (const std::string& line : lines) EXPECT_NE(line.rfind(start, 0), 0u) << line;
        }
        // Every sample is a name, perhaps labels, a blank and a number.
        for (const std::string& line : lines) {
            EXPECT_THAT(line, ::testing::MatchesRegex("channelbot_[a-z_]+(\\{.*\\})? [0-9]+"));
        }
    }
}

TEST(MetricsText, LabelValuesAreEscapedAsTheFormatDemands) {
    struct Case {
        std::string value;
        std::string expected;
    };
    const Case cases[] = {
        {"Watch Tower", "Watch Tower"},
        {"say \"hi\"", "say \\\"hi\\\""},
        {"back\\slash", "back\\\\slash"},
        {"two\nlines", "two\\\\x0Alines"},
        {"tab\there", "tab\\\\x09here"},
        {"C1 \xC2\x9B"
         "31m",
         "C1 \\\\xC2\\\\x9B31m"},
        {"Latin-1 caf\xE9", "Latin-1 caf\\\\xE9"},
        {"UTF-8 caf\xC3\xA9 \xE2\x82\xAC", "UTF-8 caf\xC3\xA9 \xE2\x82\xAC"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(metrics_label_value(c.value), c.expected);
    }
}

constexpr std::string_view kMetricsConfig =
    "SERVER sim\nNAME Bot\nPASS secret\nCHAN Lobby\nMETRICSFILE bot.prom\n";

// How often the fake file system was asked for `operation` ("create x").
std::size_t operations(const MemoryFileSystem& files, std::string_view operation) {
    return static_cast<std::size_t>(
        std::count(files.operations.begin(), files.operations.end(), operation));
}

std::size_t writes_of(const MemoryFileSystem& files) {
    return operations(files, "rename bot.prom.tmp bot.prom");
}

// A second of the session: the clock moves, the tick runs.
void tick_for(BotHarness& h, int seconds) {
    for (int i = 0; i < seconds; ++i) {
        h.fakes.clock.advance_seconds(1);
        h.tick();
    }
}

TEST(MetricsFile, WrittenOnceAMinuteInOneStepThroughATemporaryFile) {
    Roster ch({present("Gina", Guest), present("Olga", Operator), known("Zed", Banned)},
              kMetricsConfig);
    BotHarness& h = ch.h;
    h.fakes.files.operations.clear();
    tick_for(h, 1);
    ASSERT_EQ(writes_of(h.fakes.files), 1u);
    // Made afresh beside it, written, flushed and renamed over it: a
    // collector reads the old file or the new one, never half of one.
    EXPECT_EQ(
        std::vector<std::string>(h.fakes.files.operations.begin(),
                                 h.fakes.files.operations.begin() + 5),
        (std::vector<std::string>{"create bot.prom.tmp", "write bot.prom.tmp", "sync bot.prom.tmp",
                                  "close bot.prom.tmp", "rename bot.prom.tmp bot.prom"}));
    EXPECT_EQ(operations(h.fakes.files, "create bot.prom"), 0u);
    // A collector runs as a user of its own: a new file may be read by all.
    EXPECT_EQ(h.fakes.files.file_attributes.at("bot.prom").mode, 0644u);
    const std::vector<std::string> lines = samples(h.fakes.files.files.at("bot.prom"));
    for (const char* line :
         {"channelbot_build_info{version=\"" CHANNELBOT_VERSION "\"} 1", "channelbot_connected 1",
          "channelbot_channel_info{channel=\"Lobby\",home=\"1\"} 1", "channelbot_operator_status 0",
          "channelbot_members 2", "channelbot_records{status=\"Banned\"} 1",
          "channelbot_records{status=\"Guest\"} 1", "channelbot_records{status=\"Operator\"} 1",
          "channelbot_botmail_waiting 0"}) {
        EXPECT_THAT(lines, ::testing::Contains(line));
    }

    // Then once a minute, however many ticks come between.
    tick_for(h, 59);
    EXPECT_EQ(writes_of(h.fakes.files), 1u);
    tick_for(h, 1);
    EXPECT_EQ(writes_of(h.fakes.files), 2u);
    tick_for(h, 125);
    EXPECT_EQ(writes_of(h.fakes.files), 4u);
    EXPECT_FALSE(h.fakes.files.exists("bot.prom.tmp"));

    // A mode the owner chose stays.
    h.fakes.files.file_attributes["bot.prom"].mode = 0640;
    tick_for(h, 60);
    EXPECT_EQ(h.fakes.files.file_attributes.at("bot.prom").mode, 0640u);
}

// A disk that refuses the file is told once, and its return once; the
// collector keeps the last whole file meanwhile.
TEST(MetricsFile, AFailedWriteIsToldOnceAndLeavesTheOldFile) {
    BotHarness h(kMetricsConfig);
    h.enter_home_channel();
    tick_for(h, 1);
    const std::string before = h.fakes.files.files.at("bot.prom");
    h.fakes.files.failing_steps = {MemoryFileSystem::Step::write};
    h.fakes.files.fail_only_for = "bot.prom.tmp";
    h.take_console();
    tick_for(h, 180);
    EXPECT_EQ(h.take_console(), "Couldn't write metrics file bot.prom!!\n");
    EXPECT_EQ(h.fakes.files.files.at("bot.prom"), before);
    EXPECT_FALSE(h.fakes.files.exists("bot.prom.tmp"));
    h.fakes.files.failing_steps.clear();
    tick_for(h, 60);
    EXPECT_EQ(h.take_console(), "Metrics file bot.prom written again\n");
}

// The figures come from the components that own them.
TEST(MetricsFile, TheFiguresAreThoseOfTheComponents) {
    BotHarness h(std::string(kMetricsConfig) + "LOGFILE bot.log\n");
    // A session read from the connection: every event line counts.
    FakeNetwork::Connection& connection = *h.fakes.network.connections.back();
    connection.incoming = {"1007 CHANNEL \"Lobby\"\r\n1001 USER Gina 0000 [CHAT]\r\n",
                           "1002 JOIN Hank 0000 [CHAT]\r\nnot an event\r\n"};
    connection.closed_by_server = true;
    h.fakes.files.unappendable.insert("bot.log");
    h.run_session();
    // The log lost every line of the session: it could not be written.
    h.parts->log.log_line("one more\n");
    h.fakes.files.unappendable.clear();

    // Reconnected; the disk refuses the database for a while.
    ASSERT_TRUE(h.connect());
    h.fakes.files.failing_steps = {MemoryFileSystem::Step::write};
    h.fakes.files.fail_only_for = "databasetmp.txt";
    h.fakes.files.operations.clear();
    h.line("1007 CHANNEL \"Lobby\"");
    h.line("1002 JOIN Ida 0000 [CHAT]");
    tick_for(h, 3);
    const std::size_t refused = operations(h.fakes.files, "create databasetmp.txt");
    ASSERT_GE(refused, 2u);
    h.fakes.files.failing_steps.clear();
    // Nobody reads the console for a while.
    h.fakes.console.room = 0;
    h.line("1002 JOIN Joe 0000 [CHAT]");
    h.fakes.console.room.reset();
    // The tick writes the file last of all it does.
    h.fakes.clock.advance_seconds(kMetricsIntervalSeconds);
    h.tick();

    const std::vector<std::string> lines = samples(h.fakes.files.files.at("bot.prom"));
    for (const std::string& line : std::vector<std::string>{
             "channelbot_events_received_total 3", "channelbot_reconnects_total 1",
             "channelbot_lines_sent_total " +
                 std::to_string(count_of(h.fakes.network.all_sent(), "\r\n")),
             "channelbot_save_failures_total{file=\"database.txt\"} " + std::to_string(refused),
             "channelbot_save_failures_total{file=\"mail.txt\"} 0",
             "channelbot_log_lines_missed_total " + std::to_string(h.parts->log.log_lines_missed()),
             "channelbot_console_lines_missed_total " +
                 std::to_string(h.parts->log.console_lines_missed())}) {
        EXPECT_THAT(lines, ::testing::Contains(line));
    }
    EXPECT_GE(h.parts->log.log_lines_missed(), 4u);
    EXPECT_GE(h.parts->log.console_lines_missed(), 1u);
}

// A Guest's answers the budget leaves out are counted: each line of an
// answer cut short, and each command not run at all as one.
TEST(MetricsFile, LinesTheBudgetLeavesOutAreCounted) {
    std::vector<RosterEntry> people;
    for (int i = 0; i < 200; ++i)
        people.push_back(known("reg" + std::to_string(1000 + i), Regular));
    people.push_back(present("Gina", Guest));
    Roster ch(people, kMetricsConfig);
    const std::string first = talk(ch.h, "Gina", "!regulars");
    // 200 names, ten a line: 20 lines in all, fewer sent.
    const std::size_t left_out = 20 - count_of(first, "\r\n");
    ASSERT_GT(left_out, 0u);
    while (!talk(ch.h, "Gina", "!nosuch").empty()) {
    }
    talk(ch.h, "Gina", "!about");
    talk(ch.h, "Gina", "!seen Gina");
    tick_for(ch.h, 1);
    // The list's lines, the !nosuch that found no budget left, and the two
    // commands after it.
    EXPECT_THAT(samples(ch.h.fakes.files.files.at("bot.prom")),
                ::testing::Contains("channelbot_budget_lines_left_out_total " +
                                    std::to_string(left_out + 3)));
}

// While no server answers, the file still says so every minute; a bot that
// stops leaves one that says it is not connected.
TEST(MetricsFile, AnOutageAndAStopAreInTheFile) {
    FakeServices fakes;
    BotParts parts(fakes.services());
    ChannelBot bot(fakes.services(), parts);
    fakes.files.files["config.txt"] =
        "SERVER down\nNAME Bot\nPASS secret\nCHAN Lobby\nMETRICSFILE bot.prom\n";
    ASSERT_EQ(bot.start_up(), std::nullopt);
    fakes.network.hosts["down"].accepts = false;
    int pauses = 0;
    // Ten minutes of attempts, five seconds apart, then a stop.
    fakes.sleeper.on_sleep = [&](std::uint32_t) {
        if (++pauses == 120) fakes.stop.signal = SIGTERM;
    };
    EXPECT_EQ(bot.run(), 128 + SIGTERM);
    const std::size_t writes = writes_of(fakes.files);
    EXPECT_GE(writes, 10u);
    EXPECT_LE(writes, 12u);
    EXPECT_THAT(samples(fakes.files.files.at("bot.prom")),
                ::testing::Contains("channelbot_connected 0"));
}

// A file the bot stops writing is removed: no collector goes on reading
// figures that no longer move.
TEST(MetricsFile, AFileNoLongerNamedIsRemoved) {
    Roster ch({present("Mark", Master)},
              "SERVER sim\nNAME Bot\nPASS secret\nCHAN Lobby\nOWNER Mark\nMETRICSFILE bot.prom\n");
    BotHarness& h = ch.h;
    tick_for(h, 1);
    ASSERT_TRUE(h.fakes.files.exists("bot.prom"));
    h.fakes.files.files["config.txt"] =
        "SERVER sim\nNAME Bot\nPASS secret\nCHAN Lobby\nOWNER Mark\nMETRICSFILE other.prom\n";
    h.take_sent();
    EXPECT_EQ(whisper(h, "Mark", "rehash"), "/m Mark Configuration reloaded\r\n");
    EXPECT_FALSE(h.fakes.files.exists("bot.prom"));
    tick_for(h, 1);
    EXPECT_TRUE(h.fakes.files.exists("other.prom"));
    h.fakes.files.files["config.txt"] =
        "SERVER sim\nNAME Bot\nPASS secret\nCHAN Lobby\nOWNER Mark\n";
    h.take_sent();
    EXPECT_EQ(whisper(h, "Mark", "rehash"), "/m Mark Configuration reloaded\r\n");
    EXPECT_FALSE(h.fakes.files.exists("other.prom"));
    tick_for(h, 120);
    EXPECT_EQ(writes_of(h.fakes.files), 1u);
}

}  // namespace
}  // namespace channelbot::testing
