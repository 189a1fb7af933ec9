// What `systemctl status` shows of a bot in a session: where it is and with
// what rights, the members, records and botmail, when the database was
// last saved, the version; first of all a disk that refuses the saves and a
// configuration read again and refused.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "bot/service_status.h"
#include "platform/calendar.h"
#include "support/test_helpers.h"

namespace channelbot::testing {
namespace {

std::string last_status_of(const FakeServices& fakes) {
    const std::vector<std::string>& m = fakes.notifier.messages;
    for (auto it = m.rbegin(); it != m.rend(); ++it) {
        if (it->rfind("STATUS=", 0) == 0) return *it;
    }
    return "";
}

std::string last_status(const BotHarness& h) { return last_status_of(h.fakes); }

constexpr CalendarTime kNow{2026, 12, 12, 22, 30, 5};
constexpr CalendarTime kSaved{2026, 12, 12, 21, 37, 0};

// In its home channel with operator status, 12 members, 5000 records and 3
// botmails, saved at 21:37; each row changes what it names.
ServiceStatusFacts in_watch_tower() {
    ServiceStatusFacts f;
    f.now = kNow;
    f.channel = "Watch Tower";
    f.home_channel = true;
    f.operator_status = true;
    f.members = 12;
    f.records = 5000;
    f.botmails = 3;
    f.database_saved = kSaved;
    f.version = "1.1.0";
    return f;
}

TEST(ServiceStatusText, SaysWhatTheBotIsDoing) {
    struct Case {
        const char* label;
        ServiceStatusFacts facts;
        std::string expected;
    };
    const std::string tail =
        "12 members, 5000 records, 3 botmails waiting; database saved "
        "2026-12-12 21:37:00; channelbot 1.1.0";
    auto with = [](auto change) {
        ServiceStatusFacts f = in_watch_tower();
        change(f);
        return f;
    };
    const std::string c1_channel =
        "Watch\xC2\x9B"
        "31mTower";
    const Case cases[] = {
        {"at home with rights", in_watch_tower(), "In Watch Tower with operator status: " + tail},
        {"without rights", with([](ServiceStatusFacts& f) { f.operator_status = false; }),
         "In Watch Tower without operator status: " + tail},
        {"moved elsewhere", with([](ServiceStatusFacts& f) {
             f.channel = "Chat";
             f.home_channel = false;
             f.operator_status = false;
         }),
         "In Chat (not its channel) without operator status: " + tail},
        {"in no channel yet: no members to count",
         with([](ServiceStatusFacts& f) { f.channel.reset(); }),
         "Connected, in no channel yet: 5000 records, 3 botmails waiting; database saved "
         "2026-12-12 21:37:00; channelbot 1.1.0"},
        {"one of each, and never saved", with([](ServiceStatusFacts& f) {
             f.members = 1;
             f.records = 1;
             f.botmails = 1;
             f.database_saved.reset();
         }),
         "In Watch Tower with operator status: 1 member, 1 record, 1 botmail waiting; channelbot "
         "1.1.0"},
        {"the disk refuses the saves", with([](ServiceStatusFacts& f) { f.saves_failing = true; }),
         "Not saved: the disk refused it; In Watch Tower with operator status: " + tail},
        {"a configuration refused today", with([](ServiceStatusFacts& f) {
             f.refused = RefusedConfiguration{
                 {2026, 12, 12, 22, 5, 59},
                 "config.txt:5: PORT 70000 is not a whole number from 1 to 65535"};
         }),
         "Configuration refused at 22:05: config.txt:5: PORT 70000 is not a whole number from 1 "
         "to 65535; In Watch Tower with operator status: " +
             tail},
        {"refused on another day: with its date", with([](ServiceStatusFacts& f) {
             f.refused = RefusedConfiguration{{2026, 12, 11, 23, 59, 0}, "config.txt: missing"};
         }),
         "Configuration refused at 2026-12-11 23:59: config.txt: missing; In Watch Tower with "
         "operator status: " +
             tail},
        {"both: the disk first", with([](ServiceStatusFacts& f) {
             f.saves_failing = true;
             f.refused =
                 RefusedConfiguration{{2026, 12, 12, 8, 0, 0}, "config.txt is not a regular file"};
             f.channel.reset();
         }),
         "Not saved: the disk refused it; Configuration refused at 08:00: config.txt is not a "
         "regular file; Connected, in no channel yet: 5000 records, 3 botmails waiting; database "
         "saved 2026-12-12 21:37:00; channelbot 1.1.0"},
        // A server's channel name: a C1 CSI, an escape, a line break and a
        // lone Latin-1 byte, which the service manager would take for
        // invalid UTF-8 and drop the whole line for.
        {"the channel's control bytes and stray bytes escaped",
         with([&](ServiceStatusFacts& f) { f.channel = c1_channel + "\x1B]0;x\n\xE9t\xC3\xA9"; }),
         "In Watch\\xC2\\x9B31mTower\\x1B]0;x\\x0A\\xE9t\xC3\xA9 with operator status: " + tail},
        {"a fault quoting config.txt is escaped too", with([](ServiceStatusFacts& f) {
             f.refused = RefusedConfiguration{{2026, 12, 12, 22, 5, 0},
                                              "config.txt:2: SERVER a\x07 is bad"};
         }),
         "Configuration refused at 22:05: config.txt:2: SERVER a\\x07 is bad; In Watch Tower "
         "with operator status: " +
             tail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(service_status_text(c.facts), c.expected);
    }
}

// A long name is cut where a character ends, never inside a UTF-8
// sequence or an escape, and the whole line stays within its cap.
TEST(ServiceStatusText, LongPiecesAreCutAtACharactersEnd) {
    struct Case {
        const char* label;
        std::string text;
        std::size_t cap;
        std::string expected;
    };
    const Case cases[] = {
        {"fits", "abcdef", 6, "abcdef"},
        {"cut with its mark", "abcdefgh", 6, "abc..."},
        {"a two-byte letter is not split",
         "ab\xC3\xA9"
         "cdef",
         6, "ab..."},
        {"a whole letter before the mark",
         "a\xC3\xA9"
         "cdefg",
         6, "a\xC3\xA9..."},
        {"a four-byte character is not split", "\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 7,
         "\xF0\x9F\x98\x80..."},
        {"an escape is not split", "ab\\x1Bcdef", 8, "ab..."},
        {"an escape that fits stays whole", "ab\\x1Bcdef", 10, "ab\\x1Bcdef"},
        {"a cap below the mark", "abcdef", 2, ".."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(cut_readable(c.text, c.cap), c.expected);
    }

    ServiceStatusFacts f = in_watch_tower();
    // 127 characters of three bytes each, as a server may name a channel.
    std::string channel;
    for (int i = 0; i < 127; ++i) channel += "\xE2\x82\xAC";
    f.channel = channel;
    f.refused = RefusedConfiguration{kNow, "config.txt:9: " + std::string(300, 'x')};
    f.saves_failing = true;
    const std::string status = service_status_text(f);
    EXPECT_LE(status.size(), kMaxStatusBytes);
    // 32 euro signs (96 bytes) and the mark fill the channel's share.
    EXPECT_THAT(status, ::testing::HasSubstr("In " + channel.substr(0, 96) + "... with"));
    EXPECT_EQ(escape_to_utf8(status), status) << "valid UTF-8 without control bytes";
}

TEST(ServiceStatus, SaysWhereTheBotIsWhenItSavedAndWhenTheDiskRefuses) {
    BotHarness h;
    h.enter_home_channel();
    h.line("1002 JOIN Zed 0000 [CHAT]");
    h.tick();
    EXPECT_EQ(last_status(h),
              "STATUS=In Lobby without operator status: 1 member, 1 record, 0 botmails "
              "waiting; database saved " +
                  format_date_time(utc_calendar_time(h.fakes.clock.now)) +
                  "; channelbot " CHANNELBOT_VERSION);

    h.fakes.clock.advance_seconds(90);
    h.fakes.files.failing_steps = {MemoryFileSystem::Step::write};
    h.line("1002 JOIN newbie 0000 [CHAT]");
    h.tick();
    EXPECT_THAT(last_status(h), ::testing::StartsWith("STATUS=Not saved: the disk refused it; "
                                                      "In Lobby without operator status: 2 "
                                                      "members, 2 records"));
}

// Right after the login the bot is in no channel, whatever channel the last
// connection left it in; the status says so until the server names one,
// however the last status read.
TEST(ServiceStatus, ALoginIsInNoChannelUntilTheServerNamesOne) {
    FakeServices fakes;
    BotParts parts(fakes.services());
    ChannelBot bot(fakes.services(), parts);
    const std::string config = "SERVER sim\nNAME Bot\nPASS secret\nCHAN Lobby\n";
    fakes.files.files["config.txt"] = config;
    ASSERT_EQ(bot.start_up(), std::nullopt);
    fakes.network.hosts["sim"].close_after_script = false;
    const std::string no_channel_yet =
        "STATUS=Connected, in no channel yet: 0 records, 0 botmails "
        "waiting; database saved 2000-01-01 00:00:00; channelbot " CHANNELBOT_VERSION;
    for (int login = 1; login <= 2; ++login) {
        SCOPED_TRACE(login);
        fakes.notifier.messages.clear();
        ASSERT_TRUE(bot.connect_and_login());
        // The statuses in order; the watchdog's pings may come between.
        std::vector<std::string> statuses;
        for (const std::string& m : fakes.notifier.messages) {
            if (m.rfind("STATUS=", 0) == 0) statuses.push_back(m);
        }
        EXPECT_EQ(statuses, (std::vector<std::string>{"STATUS=Connecting to sim port 6112 (try 1)",
                                                      no_channel_yet}));
        bot.on_tick();
        EXPECT_EQ(last_status_of(fakes), no_channel_yet);
        bot.on_event(parts.client.read_line("1007 CHANNEL \"Lobby\""));
        bot.on_tick();
        EXPECT_THAT(last_status_of(fakes), ::testing::StartsWith("STATUS=In Lobby without"));
        bot.end_connection();
    }
}

// A refused reload stands in the status line until a configuration is
// applied; the rehash answer and the log say the same fault.
TEST(ServiceStatus, ARefusedReloadShowsUntilAGoodOne) {
    BotHarness h("SERVER sim\nNAME Bot\nPASS secret\nCHAN Lobby\nOWNER Mark\n");
    h.enter_home_channel();
    h.fakes.clock.now += 22ULL * 3600 * kTicksPerSecond + 5ULL * 60 * kTicksPerSecond;
    h.fakes.files.files["config.txt"] =
        "SERVER sim\nNAME Bot\nPASS secret\nCHAN Lobby\nOWNER Mark\nPORT 70000\n";
    h.fakes.reload.pending = true;
    h.line("1018 INFO \"x\"");
    h.tick();
    EXPECT_THAT(last_status(h),
                ::testing::StartsWith("STATUS=Configuration refused at 22:05: config.txt:6: PORT "
                                      "70000 is not a whole number from 1 to 65535; In Lobby "));
    // Still refused a minute later, and after another refusal it names the
    // newer one.
    h.fakes.clock.advance_seconds(60);
    h.tick();
    EXPECT_THAT(last_status(h), ::testing::HasSubstr("Configuration refused at 22:05"));
    h.fakes.files.files.erase("config.txt");
    h.fakes.reload.pending = true;
    h.line("1018 INFO \"x\"");
    h.tick();
    EXPECT_THAT(last_status(h), ::testing::StartsWith("STATUS=Configuration refused at 22:06: "
                                                      "config.txt: missing; In Lobby "));
    // A good one clears it.
    h.fakes.files.files["config.txt"] =
        "SERVER sim\nNAME Bot\nPASS secret\nCHAN Lobby\nOWNER Mark\n";
    h.fakes.reload.pending = true;
    h.line("1018 INFO \"x\"");
    h.tick();
    EXPECT_THAT(last_status(h), ::testing::StartsWith("STATUS=In Lobby without operator status"));
}

}  // namespace
}  // namespace channelbot::testing
