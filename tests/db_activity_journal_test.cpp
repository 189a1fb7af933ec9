// activity.txt: the hour's counts, one line an hour, appended when the hour
// turns and at a stop.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/log.h"
#include "db/activity_journal.h"
#include "db/journal_field.h"
#include "platform/calendar.h"
#include "support/fakes.h"

namespace channelbot {
namespace {

using testing::FakeClock;
using testing::FakeConsole;
using testing::MemoryFileSystem;

// Start of a whole UTC hour in ticks. The journal's first hour and every expected line's time
// stamp come from it, and the "not an hour" case below shows that a stamp 30 minutes past it is
// rejected.
const Ticks kHour21 = utc_ticks(CalendarTime{2026, 12, 12, 21, 0, 0});
// One minute in ticks, so that offsets such as kHour21 + 61 * kMinute land just past the next hour
// boundary.
constexpr Ticks kMinute = 60 * kTicksPerSecond;

// Wires one ActivityJournal to an in-memory file system and a log whose console output the tests
// read. Members are built in declaration order, so files, clock and console exist before log, and
// log before journal.
struct Journal {
    MemoryFileSystem files;
    FakeClock clock;
    FakeConsole console;
    Log log{console, files, clock};
    // Starts the journal 37 minutes into kHour21. The lines written later still carry kHour21's
    // stamp, so the start time is taken down to its hour.
    ActivityJournal journal{files, log, kHour21 + 37 * kMinute};
    // Uses operator[], which creates an empty entry when activity.txt is absent. That is why the
    // tests check exists() before they first call file().
    std::string& file() { return files.files["activity.txt"]; }
};

TEST(ActivityJournalFile, AnHourALineAndBackAgain) {
    ActivityHour h;
    h.start = kHour21;
    h.joins = 12;
    h.users = 9;
    h.talk_lines = 57;
    h.commands = 4;
    h.kicks = 1;
    h.bans = 2;
    h.mail_queued = 3;
    h.mail_delivered = 1;
    h.peak_members = 14;
    h.minutes_connected = 60;
    h.minutes_with_ops = 55;
    // Field order as written: hour stamp, joins, users, talk_lines, commands, kicks, bans,
    // mail_queued, mail_delivered, peak_members, minutes_connected, minutes_with_ops.
    const std::string line = format_activity_hour(h);
    EXPECT_EQ(line, "2026-12-12T21:00Z\t12\t9\t57\t4\t1\t2\t3\t1\t14\t60\t55\n");
    h.users_at_least = true;
    EXPECT_EQ(format_activity_hour(h),
              "2026-12-12T21:00Z\t12\t9+\t57\t4\t1\t2\t3\t1\t14\t60\t55\n");
    std::vector<ActivityHour> read;
    // Two good lines give an empty skipped list. "9+" reads back as users 9 with users_at_least
    // set, so read[1] equals h while read[0] has no flag.
    EXPECT_TRUE(parse_activity_journal(line + format_activity_hour(h), read).empty());
    ASSERT_EQ(read.size(), 2u);
    EXPECT_FALSE(read[0].users_at_least);
    EXPECT_EQ(read[1], h);

    struct Case {
        const char* label;
        std::string line;
        std::string_view reason;
    };
    const Case damaged[] = {
        {"eleven fields", "2026-12-12T21:00Z\t1\t2\t3\t4\t5\t6\t7\t8\t9\t10\n",
         "not twelve fields parted by tabs"},
        {"not an hour", "2026-12-12T21:30Z\t1\t2\t3\t4\t5\t6\t7\t8\t9\t10\t11\n",
         "no UTC hour such as 2026-12-12T21:00Z"},
        {"a word for a count", "2026-12-12T21:00Z\t1\tmany\t3\t4\t5\t6\t7\t8\t9\t10\t11\n",
         "a count that is not a whole number"},
        {"cut short", "2026-12-12T21:00Z\t1\t2\t3", kNoLineEnd},
    };
    for (const Case& c : damaged) {
        SCOPED_TRACE(c.label);
        read.clear();
        const std::vector<SkippedLine> skipped = parse_activity_journal(line + c.line, read);
        ASSERT_EQ(skipped.size(), 1u);
        EXPECT_EQ(skipped[0].line_number, 2u);
        EXPECT_EQ(skipped[0].reason, c.reason);
        // The good first line is still returned: damage skips only its own line.
        EXPECT_EQ(read.size(), 1u);
    }
}

TEST(ActivityJournalFile, AYearIsWellUnderAMegabyte) {
    // A busy channel: every hour of a year with large counts.
    std::string year;
    // Aggregate order puts users_at_least fourth. Each line is 17 stamp characters plus 27 digits,
    // 11 tabs and a newline, 56 bytes in all; 8760 lines come to 490,560 bytes.
    ActivityHour h{kHour21, 250, 180, false, 4000, 300, 12, 9, 40, 35, 420, 60, 60};
    for (int i = 0; i < 8760; ++i) {
        h.start += kTicksPerHour;
        year += format_activity_hour(h);
    }
    EXPECT_LT(year.size(), 600'000u);
}

TEST(ActivityJournal, CountsTheHourAndAppendsItWhenTheHourTurns) {
    Journal j;
    ASSERT_EQ(j.journal.load(), LoadResult::loaded);
    j.journal.join();
    j.journal.join();
    j.journal.talk_line();
    j.journal.command_answered();
    j.journal.kick();
    j.journal.ban();
    j.journal.botmail_queued();
    j.journal.botmail_delivered();
    j.journal.minute_connected();
    j.journal.minute_with_ops();
    // Peak members keeps the higher value, so 5 is written and not the later 3.
    j.journal.members(5);
    j.journal.members(3);
    // Four spellings give a users count of 2, so names are compared without regard to case.
    for (const char* name : {"bob", "BOB", "alice", "Bob"}) j.journal.user_seen(name);

    // Within the hour nothing is written.
    EXPECT_TRUE(j.journal.close_hour(kHour21 + 59 * kMinute));
    EXPECT_FALSE(j.files.exists("activity.txt"));

    // Sixty-one minutes is past the hour boundary. The finished hour is appended, and a new hour
    // starts one hour later with every count at zero.
    EXPECT_TRUE(j.journal.close_hour(kHour21 + 61 * kMinute));
    EXPECT_EQ(j.file(), "2026-12-12T21:00Z\t2\t2\t1\t1\t1\t1\t1\t1\t5\t1\t1\n");
    EXPECT_EQ(j.journal.current().start, kHour21 + kTicksPerHour);
    EXPECT_EQ(j.journal.current().joins, 0u) << "a new hour counts from nothing";

    // At a stop, the part of the hour the bot ran.
    j.journal.talk_line();
    // A stop 10 minutes into the second hour still writes that partial hour, stamped with its
    // start.
    EXPECT_TRUE(j.journal.close_at_stop(kHour21 + 70 * kMinute));
    EXPECT_EQ(j.file(),
              "2026-12-12T21:00Z\t2\t2\t1\t1\t1\t1\t1\t1\t5\t1\t1\n"
              "2026-12-12T22:00Z\t0\t0\t1\t0\t0\t0\t0\t0\t0\t0\t0\n");
}

TEST(ActivityJournal, DistinctUsersBeyondTheCapAreCountedAsAtLeast) {
    Journal j;
    for (std::size_t i = 0; i < ActivityJournal::kMostNamesAnHour + 5; ++i) {
        j.journal.user_seen("user" + std::to_string(i));
    }
    // With 2005 distinct names the count holds at the cap (2000 in the written line) and is marked
    // "at least", which the file shows as "2000+".
    EXPECT_EQ(j.journal.current().users, ActivityJournal::kMostNamesAnHour);
    EXPECT_TRUE(j.journal.current().users_at_least);
    EXPECT_TRUE(j.journal.close_hour(kHour21 + kTicksPerHour));
    EXPECT_EQ(j.file(), "2026-12-12T21:00Z\t0\t2000+\t0\t0\t0\t0\t0\t0\t0\t0\t0\n");
}

TEST(ActivityJournal, AClockSetBackClosesTheHourAndAFullDiskLosesNoHour) {
    Journal j;
    j.journal.talk_line();
    j.files.append_space = 0;
    // A time an hour before kHour21 falls in a different hour, so the hour closes. Append space 0
    // makes the append fail: close_hour returns false and the line is held in unsaved_lines.
    EXPECT_FALSE(j.journal.close_hour(kHour21 - kTicksPerHour));
    EXPECT_TRUE(j.journal.failing());
    EXPECT_EQ(j.journal.unsaved_lines(), "2026-12-12T21:00Z\t0\t0\t1\t0\t0\t0\t0\t0\t0\t0\t0\n");
    j.journal.talk_line();
    j.files.append_space.reset();
    // The new hour started at the set-back time, so its line is stamped an hour before kHour21.
    // Once space returns, the held line and this one are appended in order, and the console
    // reports the failure once and the recovery once.
    EXPECT_TRUE(j.journal.close_hour(kHour21 + 5 * kMinute));
    EXPECT_EQ(j.console.output, "Couldn't write activity.txt!!\nactivity.txt written again\n");
    EXPECT_EQ(j.file(),
              "2026-12-12T21:00Z\t0\t0\t1\t0\t0\t0\t0\t0\t0\t0\t0\n"
              "2026-12-12T20:00Z\t0\t0\t1\t0\t0\t0\t0\t0\t0\t0\t0\n");
}

TEST(ActivityJournal, ALoadReportsDamageOnceAndMarksACutLastLine) {
    Journal j;
    j.file() = "2026-12-12T20:00Z\t0\t0\t1\t0\t0\t0\t0\t0\t0\t0\t0\nbad\n2026-12-12T21:00Z\t3";
    ASSERT_EQ(j.journal.load(), LoadResult::loaded);
    EXPECT_EQ(j.console.output,
              "Skipped damaged line 2 of activity.txt (not twelve fields parted by tabs)\n"
              "Skipped damaged line 3 of activity.txt (no line end: cut short by a crash or a "
              "full disk)\n");
    // Before appending, the cut last line gets a tab, "\(cut short)" and a line end, so the new
    // line starts on its own line. "bad" is left as it was. The new line is stamped kHour21
    // because 21:40 is in the journal's starting hour.
    EXPECT_TRUE(j.journal.close_at_stop(kHour21 + 40 * kMinute));
    EXPECT_EQ(j.file(),
              "2026-12-12T20:00Z\t0\t0\t1\t0\t0\t0\t0\t0\t0\t0\t0\nbad\n2026-12-12T21:00Z\t3"
              "\t\\(cut short)\n"
              "2026-12-12T21:00Z\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\n");
}

}  // namespace
}  // namespace channelbot
