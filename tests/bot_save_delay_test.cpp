// SAVEDELAY: the sightings of known users (their joins, departures and
// talk) are saved at most once per delay, before any line that reports
// them and at a stop; every other change is saved before the line that
// tells of it, as without the delay.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/roster.h"
#include "support/test_helpers.h"

namespace channelbot::testing {
namespace {

using ::testing::HasSubstr;

const std::vector<RosterEntry> kPeople = {present("Carl", Operator), present("Mia", Master),
                                          known("Bob", Regular, {"bobby"})};
const std::string kDelayed = config_with("SAVEDELAY 60\n");

TEST(SaveDelay, SightingsWaitWhileEveryOtherChangeIsSavedAtOnce) {
    struct Case {
        const char* label;
        std::function<void(BotHarness&)> act;
        bool saved_at_once;
    };
    const Case cases[] = {
        {"a known user joins", [](BotHarness& h) { h.line("1002 JOIN bobby 0000 [CHAT]"); }, false},
        {"a known user joins in another letter case",
         [](BotHarness& h) { h.line("1002 JOIN BOB 0000 [CHAT]"); }, false},
        {"a known user talks", [](BotHarness& h) { talk(h, "Carl", "nice weather"); }, false},
        {"a known user leaves", [](BotHarness& h) { h.line("1003 LEAVE Carl 0000"); }, false},
        {"a newcomer joins", [](BotHarness& h) { h.line("1002 JOIN newbie 0000 [CHAT]"); }, true},
        {"a promotion", [](BotHarness& h) { whisper(h, "Mia", "promote Bob"); }, true},
        {"a ban", [](BotHarness& h) { whisper(h, "Mia", "ban spammer flooding"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Roster ch(kPeople, kDelayed);
        const int saves = database_saves(ch.h);
        c.act(ch.h);
        EXPECT_EQ(database_saves(ch.h), saves + (c.saved_at_once ? 1 : 0));
        EXPECT_EQ(ch.h.parts->store.changed(), !c.saved_at_once);
    }
}

TEST(SaveDelay, SightingsAreSavedOncePerDelayAtTheMost) {
    Roster ch(kPeople, kDelayed);
    const int saves = database_saves(ch.h);
    for (int second = 1; second < 60; ++second) {
        ch.h.fakes.clock.advance_seconds(1);
        talk(ch.h, "Carl", "still here");
        ch.h.tick();
    }
    EXPECT_EQ(database_saves(ch.h), saves) << "59 seconds of talk, no save";
    ch.h.fakes.clock.advance_seconds(1);
    ch.h.tick();
    EXPECT_EQ(database_saves(ch.h), saves + 1);
    expect_database_current(ch.h);
    // The delay starts again with that save.
    ch.h.fakes.clock.advance_seconds(1);
    talk(ch.h, "Carl", "and again");
    ch.h.tick();
    EXPECT_EQ(database_saves(ch.h), saves + 1);
}

// A change beyond sightings is saved at once, and that save starts the
// delay again: a sighting after it waits the whole delay.
TEST(SaveDelay, TheSaveOfANewGuestStartsTheDelayOfTheSightingsAfterIt) {
    Roster ch(kPeople, kDelayed);
    ch.h.fakes.clock.advance_seconds(100);  // long past the delay of the last save
    const int saves = database_saves(ch.h);
    ch.h.line("1002 JOIN newbie 0000 [CHAT]");
    EXPECT_EQ(database_saves(ch.h), saves + 1) << "the new Guest at once";
    ASSERT_NE(ch.h.database_file().find("*newbie\n"), std::string::npos);
    for (int second = 1; second < 60; ++second) {
        ch.h.fakes.clock.advance_seconds(1);
        talk(ch.h, "Carl", "welcome, newbie");
        ch.h.tick();
    }
    EXPECT_EQ(database_saves(ch.h), saves + 1) << "59 seconds of talk, no save";
    ch.h.fakes.clock.advance_seconds(1);
    ch.h.tick();
    EXPECT_EQ(database_saves(ch.h), saves + 2);
    expect_database_current(ch.h);
}

TEST(SaveDelay, ALineThatReportsSightingsWaitsForTheirSave) {
    for (const char* asked : {"seen Carl", "allseen", "whois Carl"}) {
        SCOPED_TRACE(asked);
        Roster ch(kPeople, kDelayed);
        ch.h.fakes.clock.advance_seconds(5);
        talk(ch.h, "Carl", "hello");
        FileWhenSent sent(ch.h, kDatabaseFile);
        whisper(ch.h, "Mia", asked);
        const std::optional<std::string> file = sent.when("/m Mia ");
        ASSERT_TRUE(file.has_value()) << sent.sent();
        EXPECT_EQ(*file, format_database(ch.h.parts->users()));
    }
    // A line that reports nothing stored leaves the sightings waiting.
    Roster ch(kPeople, kDelayed);
    talk(ch.h, "Carl", "hello");
    const int saves = database_saves(ch.h);
    whisper(ch.h, "Mia", "who");
    EXPECT_EQ(database_saves(ch.h), saves);
}

TEST(SaveDelay, AStopSavesTheSightingsThatWaited) {
    Roster ch(kPeople, kDelayed);
    talk(ch.h, "Carl", "bye for now");
    ch.h.bot->finish_after_stop("SIGTERM");
    expect_database_current(ch.h);
    EXPECT_FALSE(ch.h.parts->store.changed());
}

TEST(SaveDelay, AReloadReadsAHandEditOverWaitingSightings) {
    Roster ch(kPeople, kDelayed);
    talk(ch.h, "Carl", "hello");
    const std::string edited = "M [01BEBB4A EA8C7480] *Mia\nR [01BEBB4A EA8C7480] *Dora\n";
    ch.h.fakes.files.files[kDatabaseFile] = edited;
    EXPECT_THAT(whisper(ch.h, "Mia", "reload"), HasSubstr("Database loaded from disk"));
    EXPECT_EQ(ch.h.database_file(), edited) << "the sightings were not written over the edit";
    EXPECT_NE(ch.h.parts->users().find_user("Dora"), nullptr);
    EXPECT_EQ(ch.h.parts->users().find_user("Carl"), nullptr);
}

}  // namespace
}  // namespace channelbot::testing
