// channelbot --report: database.txt and mail.txt read for people and for
// scripts, without writing anything.

#include <gtest/gtest.h>

#include <string>

#include "db/stored_data_report.h"
#include "support/fakes.h"

namespace channelbot {
namespace {

using testing::FakeClock;
using testing::MemoryFileSystem;

// 2026-12-12 21:37:00 UTC and 2026-12-10 09:00:00 UTC in the files' hex.
constexpr Ticks kNow = 134415850200000000ULL;

// A fake filesystem and a clock set to kNow. The database has five lines: the fourth is damaged,
// and one nick holds an escape byte. There is also one botmail. Each test reads these through
// report_stored_data and compares the whole text.
struct Files {
    MemoryFileSystem files;
    FakeClock clock;
    Files() {
        // Fixing the clock makes the botmail's age a fixed number. The mail row's 218220 seconds
        // are 2 days, 12 hours and 37 minutes, and the readable style shows them as "2 d, 12 hr
        // ago", dropping the minutes.
        clock.now = kNow;
        files.files["database.txt"] =
            "G [01DD8884 D618E800] *newbie\n"
            "M [01DD8A80 EB5A6600] #7 *Zed zedd Zeddy\n"
            "B [01DD8884 D618E800] *sp\x1B[2Jam &bob advertising gold\n"
            "garbage\n"
            "B [01DD8884 D618E800] *quiet &mod spam links\n";
        files.files["mail.txt"] = "[01DD8884 D618E800] bob carol the notes are in the forum\n";
    }
};

TEST(StoredDataReport, RecordsByStatusThenTheBotmailWithDatesNeverHex) {
    Files f;
    // Records come out grouped by status, Master before Guest before Banned, not in file order,
    // where the Guest line comes first. A control byte in a nick is printed as its backslash-x
    // escape, never raw.
    StoredDataReport r = report_stored_data(f.files, f.clock, ReportStyle::readable);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.text,
              "Master: 1 record\n"
              "  Zed (also zedd, Zeddy), account 7, last seen 2026-12-12 21:37:00\n"
              "Guest: 1 record\n"
              "  newbie, last seen 2026-12-10 09:00:00\n"
              "Banned: 2 records\n"
              "  sp\\x1B[2Jam, last seen 2026-12-10 09:00:00, banned by bob: advertising gold\n"
              "  quiet, last seen 2026-12-10 09:00:00, banned by mod: spam links\n"
              "Botmail waiting: 1\n"
              "  to carol from bob, sent 2026-12-10 09:00:00 (2 d, 12 hr ago)\n");
    EXPECT_EQ(r.notes, (std::vector<std::string>{
                           "database.txt:4: damaged line (no time stamp in brackets), left out"}));
    // Read only: nothing created, renamed or locked.
    EXPECT_TRUE(f.files.operations.empty());
    EXPECT_TRUE(f.files.locked.empty());
}

TEST(StoredDataReport, TabSeparatedOneRecordALine) {
    Files f;
    StoredDataReport r = report_stored_data(f.files, f.clock, ReportStyle::tab_separated);
    // Each user row has nine tab-separated fields: kind, status, main nick, other nicks joined by
    // blanks, account, last seen, banner, reason and ban date. The ban date is empty here because
    // there is no moderation.txt. The mail row gives recipient, sender, time sent and age in whole
    // seconds.
    EXPECT_EQ(r.text,
              "user\tMaster\tZed\tzedd Zeddy\t7\t2026-12-12 21:37:00\t\t\t\n"
              "user\tGuest\tnewbie\t\t\t2026-12-10 09:00:00\t\t\t\n"
              "user\tBanned\tsp\\x1B[2Jam\t\t\t2026-12-10 09:00:00\tbob\tadvertising gold\t\n"
              "user\tBanned\tquiet\t\t\t2026-12-10 09:00:00\tmod\tspam links\t\n"
              "mail\tcarol\tbob\t2026-12-10 09:00:00\t218220\n");
}

TEST(StoredDataReport, NoFilesAndUnreadableFiles) {
    FakeClock clock;
    MemoryFileSystem empty;
    // Having neither file is not an error: ok stays true, the text says there is nothing, and
    // there are no notes.
    StoredDataReport r = report_stored_data(empty, clock, ReportStyle::readable);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.text, "No records\nNo botmail waiting\n");
    EXPECT_TRUE(r.notes.empty());

    // One file that cannot be read stops the whole report: a report of the
    // other alone would read, to a script, as the whole of what is stored.
    struct Case {
        const char* label;
        const char* unread;
        bool fifo;
        ReportStyle style;
    } cases[] = {
        {"mail.txt locked, tab-separated", "mail.txt", false, ReportStyle::tab_separated},
        {"mail.txt locked, readable", "mail.txt", false, ReportStyle::readable},
        {"database.txt locked", "database.txt", false, ReportStyle::readable},
        {"database.txt a FIFO", "database.txt", true, ReportStyle::tab_separated},
    };
    // Each case plants a sound database and mail file, then marks one of them unreadable or not a
    // regular file. Both kinds give the same note wording, ok false and no text, in either style.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MemoryFileSystem locked_out;
        locked_out.files["database.txt"] = "R [01DD6B00 00000000] *rita\n";
        locked_out.files["mail.txt"] = "[01DD6B00 00000000] carol bob hello\n";
        if (c.fifo) {
            locked_out.not_regular.insert(c.unread);
        } else {
            locked_out.unreadable.insert(c.unread);
        }
        // r still holds the earlier successful result, so these checks also show that a failed
        // call replaces its ok flag, text and notes.
        r = report_stored_data(locked_out, clock, c.style);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.text, "");
        EXPECT_EQ(r.notes,
                  (std::vector<std::string>{std::string(c.unread) + " exists but cannot be read"}));
    }
}

// When a ban that stands was made comes from moderation.txt: the latest ban
// or demote that named one of the record's nicks, in any letter case.
TEST(StoredDataReport, EachStandingBanShowsWhenItWasMade) {
    Files f;
    // Entry 1 names QUIET in capitals, but entry 3 is later and wins. Entry 4 is later still, yet
    // its time is not the one shown; its action is "sweep ban". Entry 5 bans newbie, whose record
    // is a Guest, so newbie gets no date. The last line has no line end.
    f.files.files["moderation.txt"] =
        "1\t2026-12-09T08:00:00Z\tban\tmod\tQUIET\tfirst time\n"
        "2\t2026-12-10T08:00:00Z\tunban\tmod\tquiet\t\n"
        "3\t2026-12-11T08:30:00Z\tban\tmod\tquiet\tspam links\n"
        "4\t2026-12-12T08:00:00Z\tsweep ban\t(bot) status\tquiet\tagain\n"
        "5\t2026-12-12T09:00:00Z\tban\tmod\tnewbie\tnot banned now\n"
        "torn";
    StoredDataReport r = report_stored_data(f.files, f.clock, ReportStyle::readable);
    // Only the ban date is added, after "banned on". The banner and the reason still come from
    // database.txt.
    EXPECT_EQ(r.text,
              "Master: 1 record\n"
              "  Zed (also zedd, Zeddy), account 7, last seen 2026-12-12 21:37:00\n"
              "Guest: 1 record\n"
              "  newbie, last seen 2026-12-10 09:00:00\n"
              "Banned: 2 records\n"
              "  sp\\x1B[2Jam, last seen 2026-12-10 09:00:00, banned by bob: advertising gold\n"
              "  quiet, last seen 2026-12-10 09:00:00, banned on 2026-12-11 08:30:00 by mod: spam "
              "links\n"
              "Botmail waiting: 1\n"
              "  to carol from bob, sent 2026-12-10 09:00:00 (2 d, 12 hr ago)\n");
    EXPECT_EQ(r.notes, (std::vector<std::string>{
                           "database.txt:4: damaged line (no time stamp in brackets), left out",
                           "moderation.txt:6: damaged line (no line end: cut short by a crash or "
                           "a full disk), left out"}));
    // In tab form the ban date fills only the ninth field of quiet's row.
    r = report_stored_data(f.files, f.clock, ReportStyle::tab_separated);
    EXPECT_EQ(r.text,
              "user\tMaster\tZed\tzedd Zeddy\t7\t2026-12-12 21:37:00\t\t\t\n"
              "user\tGuest\tnewbie\t\t\t2026-12-10 09:00:00\t\t\t\n"
              "user\tBanned\tsp\\x1B[2Jam\t\t\t2026-12-10 09:00:00\tbob\tadvertising gold\t\n"
              "user\tBanned\tquiet\t\t\t2026-12-10 09:00:00\tmod\tspam links\t2026-12-11 "
              "08:30:00\n"
              "mail\tcarol\tbob\t2026-12-10 09:00:00\t218220\n");

    // A journal that cannot be read leaves the dates out, not the report.
    f.files.unreadable.insert("moderation.txt");
    // With the journal unreadable, ok stays true, its note comes last, and quiet's ninth field is
    // empty again.
    r = report_stored_data(f.files, f.clock, ReportStyle::tab_separated);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.notes.back(), "moderation.txt exists but cannot be read; ban dates are left out");
    EXPECT_NE(r.text.find("\tmod\tspam links\t\n"), std::string::npos);
}

}  // namespace
}  // namespace channelbot
