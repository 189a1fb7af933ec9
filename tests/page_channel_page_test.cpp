// The page of the channel's story: made from the four files as they stand,
// it carries its figures as text, shows users' bytes as text, caps its
// tables, and is never written over the bot's own files.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "db/journal_field.h"
#include "page/channel_page.h"
#include "page/page_file.h"
#include "page/page_schedule.h"
#include "platform/calendar.h"
#include "support/fakes.h"

namespace channelbot {
namespace {

using testing::FakeClock;
using ::testing::HasSubstr;
using testing::MemoryFileSystem;
using ::testing::Not;

// Saturday 2026-12-12 21:37:00 UTC. Dates in the expected charts count back from here.
const Ticks kNow = utc_ticks(CalendarTime{2026, 12, 12, 21, 37, 0});

// Holds an in-memory folder with the four journals, and a clock fixed at kNow so dates on the page
// are fixed.
struct Folder {
    MemoryFileSystem files;
    FakeClock clock;
    Folder() {
        clock.now = kNow;
        // The B line puts markup, an entity and the byte 0x9B into a user's name and reason, so
        // the page can be checked to show them only as escaped text.
        files.files["database.txt"] =
            "M [01DD8A80 EB5A6600] #7 *Zed\n"
            "O [01DD8A80 EB5A6600] *alice\n"
            "B [01DD8A80 EB5A6600] *<b>x</b>&amp;\x9B &Zed spam <i>links</i>\n";
        // Two letters await the recipient, once written "bob" and once "BOB", so they are counted
        // together.
        files.files["mail.txt"] =
            "[01DD8884 D618E800] Zed bob secret plans\n[01DD8884 D618E800] alice BOB more\n";
        // Tab-separated cases: number, UTC time, action, who acted, target and reason. Case 3 was
        // made by the bot under a named rule.
        files.files["moderation.txt"] =
            "1\t2026-12-11T18:00:00Z\tkick\tZed\tnewbie\tcalm down\n"
            "2\t2026-12-12T21:05:00Z\tban\tZed\t<b>x</b>&amp;\\x9B\tspam <i>links</i>\n"
            "3\t2026-12-12T21:20:00Z\ttag ban\t(bot) TAGBAN\tbad[xy]\t[XY]\n";
        files.files["activity.txt"] =
            "2026-12-11T18:00Z\t3\t4\t12\t2\t1\t0\t0\t0\t5\t60\t60\n"
            "2026-12-12T20:00Z\t4\t5\t17\t1\t0\t0\t1\t0\t6\t60\t45\n"
            "2026-12-12T21:00Z\t6\t7\t40\t3\t0\t2\t1\t2\t9\t37\t37\n";
    }
    ChannelPage page() { return make_channel_page(files, clock, "Watch Tower"); }
};

// The page must stand alone: no scripts, links, outside sources or style imports. An empty
// operations list shows nothing was created, renamed or locked while building it.
TEST(ChannelPage, SelfContainedWithAPolicyThatForbidsScriptsAndRequests) {
    Folder f;
    const ChannelPage page = f.page();
    ASSERT_TRUE(page.ok);
    EXPECT_TRUE(page.notes.empty());
    EXPECT_THAT(page.html,
                HasSubstr("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src "
                          "'none'; style-src 'unsafe-inline'; img-src data:; base-uri 'none'; "
                          "form-action 'none'\">"));
    EXPECT_THAT(page.html, HasSubstr("<meta name=\"viewport\" content=\"width=device-width, "
                                     "initial-scale=1\">"));
    EXPECT_THAT(page.html, HasSubstr("@media print{"));
    for (const char* never :
         {"<script", "http://", "https://", "src=", "href=", "@import", "url("}) {
        EXPECT_THAT(page.html, Not(HasSubstr(never))) << never;
    }
    EXPECT_THAT(page.html, HasSubstr("<title>Watch Tower at a glance</title>"));
    // Read only: nothing created, renamed or locked.
    EXPECT_TRUE(f.files.operations.empty());
}

// Each chart bar carries its figure in a title element, so the numbers are readable as text.
TEST(ChannelPage, ChartsCarryTheirFiguresAsText) {
    Folder f;
    const std::string html = f.page().html;
    for (const char* figure : {
             "<title>talk lines on 2026-12-12: 57</title>",
             "<title>talk lines on 2026-12-11: 12</title>",
             "<title>talk lines on 2026-12-10: 0</title>",
             "<title>joins on 2026-12-12: 10</title>",
             "<title>peak members on 2026-12-12: 9</title>",
             "<title>cases by moderators on 2026-12-12: 1</title>",
             "<title>cases by the bot on 2026-12-12: 1</title>",
             "<title>cases by moderators on 2026-12-11: 1</title>",
             "<title>hours connected on 2026-12-12: 1.6</title>",
             "<title>hours with operator status on 2026-12-12: 1.4</title>",
             // 2026-12-12 is a Saturday, 2026-12-11 a Friday.
             "<title>talk lines on Saturdays, 21:00-22:00: 40</title>",
             "<title>talk lines on Fridays, 18:00-19:00: 12</title>",
             "<title>talk lines on Mondays, 00:00-01:00: 0</title>",
             // The first of the 30 days.
             "<title>talk lines on 2026-11-13: 0</title>",
         }) {
        EXPECT_THAT(html, HasSubstr(figure));
    }
    // The chart covers 30 days with today included, so it runs from 2026-11-13 to 2026-12-12 and
    // 2026-11-12 is absent.
    EXPECT_THAT(html, Not(HasSubstr("on 2026-11-12:"))) << "30 days, today included";
}

// Markup from users appears escaped, so "&amp;" becomes "&amp;amp;" and the raw 0x9B byte never
// appears. Botmail shows only counts per recipient, never the letters themselves.
TEST(ChannelPage, UsersBytesAreTextAndBotmailShowsNoText) {
    Folder f;
    const std::string html = f.page().html;
    EXPECT_THAT(html, Not(HasSubstr("<b>x</b>")));
    EXPECT_THAT(html, Not(HasSubstr("<i>links</i>")));
    EXPECT_THAT(html, Not(HasSubstr("\x9B")));
    // The ban that stands: who, by whom, why, since when.
    EXPECT_THAT(html, HasSubstr("<tr><td>&lt;b&gt;x&lt;/b&gt;&amp;amp;\\x9B</td><td>Zed</td>"
                                "<td>spam &lt;i&gt;links&lt;/i&gt;</td>"
                                "<td>2026-12-12 21:05:00</td></tr>"));
    // The latest case first; the bot named with its rule.
    EXPECT_THAT(html, HasSubstr("<tr><td class=\"n\">3</td><td class=\"t\">2026-12-12 21:20</td>"
                                "<td>tag ban</td><td>the bot (TAGBAN)</td><td>bad[xy]</td>"
                                "<td>[XY]</td></tr>"));
    // Botmail by recipient, letter case ignored; never the texts.
    EXPECT_THAT(html, HasSubstr("<h2>Botmail waiting: 2</h2>"));
    EXPECT_THAT(html, HasSubstr("<tr><td>bob</td><td class=\"n\">2</td></tr>"));
    EXPECT_THAT(html, Not(HasSubstr("secret plans")));
}

// 130 bans are counted in the heading, but 30 are left unlisted, so 100 are shown. Of 60 cases, 10
// are not shown: the latest run from 60 down to 11, so case 10 is absent.
TEST(ChannelPage, TablesAreCappedWithACountOfWhatIsNotShown) {
    Folder f;
    std::string database;
    for (int i = 0; i < 130; ++i) {
        database += "B [01DD8A80 EB5A6600] *spammer" + std::to_string(i) + " &Zed spam\n";
    }
    f.files.files["database.txt"] = database;
    std::string cases;
    for (int i = 1; i <= 60; ++i) {
        cases += std::to_string(i) + "\t2026-12-12T10:00:00Z\tkick\tZed\tx\t\n";
    }
    f.files.files["moderation.txt"] = cases;
    const std::string html = f.page().html;
    EXPECT_THAT(html, HasSubstr("<h3>Bans that stand (130)</h3>"));
    EXPECT_THAT(html, HasSubstr("<p class=\"more\">and 30 more not shown</p>"));
    EXPECT_THAT(html, HasSubstr("<h3>The latest cases (60 in all)</h3>"));
    EXPECT_THAT(html, HasSubstr("<p class=\"more\">and 10 more not shown; moderation.txt has them "
                                "all</p>"));
    EXPECT_THAT(html, HasSubstr("<td class=\"n\">60</td>"));
    EXPECT_THAT(html, Not(HasSubstr("<td class=\"n\">10</td>")));
}

TEST(ChannelPage, DamagedLinesAndUnreadableFilesAreNamed) {
    Folder f;
    f.files.files["activity.txt"] += "2026-12-12T22:00Z\t1";
    f.files.unreadable.insert("moderation.txt");
    ChannelPage page = f.page();
    EXPECT_TRUE(page.ok) << "a journal only adds to the page";
    EXPECT_EQ(page.notes,
              (std::vector<std::string>{
                  "moderation.txt exists but cannot be read; the page goes without it",
                  "activity.txt:4: damaged line (no line end: cut short by a crash or a full "
                  "disk), left out"}));
    EXPECT_THAT(page.html, HasSubstr("<title>talk lines on 2026-12-12: 57</title>"));

    // An unreadable mail.txt instead makes the whole page fail, with ok false and empty HTML.
    f.files.unreadable.insert("mail.txt");
    page = f.page();
    EXPECT_FALSE(page.ok);
    EXPECT_EQ(page.html, "");
}

// names_a_bot_file matches the bot's own files whatever directory is in front of them. Writing to
// such a file is refused and leaves its content alone.
TEST(ChannelPage, WrittenInOneStepAndNeverOverTheBotsOwnFiles) {
    Folder f;
    const std::string before = f.files.files["database.txt"];
    for (const char* own : {"database.txt", "./mail.txt", "/srv/bot/moderation.txt", "activity.txt",
                            "config.txt", "channelbot.lock", "databasetmp.txt"}) {
        EXPECT_TRUE(names_a_bot_file(own)) << own;
        EXPECT_EQ(write_page_file(f.files, own, "<html>"), PageWriteResult::refused) << own;
    }
    EXPECT_EQ(f.files.files["database.txt"], before);
    EXPECT_FALSE(names_a_bot_file("www/channel.html"));

    // The page is written to a .tmp file and renamed over the target, and the earlier mode 0644 is
    // kept.
    f.files.files["www/channel.html"] = "old page";
    f.files.file_attributes["www/channel.html"] = FileAttributes{0644, 1000, 1000};
    f.files.operations.clear();
    EXPECT_EQ(write_page_file(f.files, "www/channel.html", "<html>new"), PageWriteResult::written);
    EXPECT_EQ(f.files.files["www/channel.html"], "<html>new");
    EXPECT_EQ(f.files.file_attributes["www/channel.html"].mode, 0644u) << "a chmod 644 stays";
    EXPECT_THAT(f.files.operations,
                ::testing::Contains("rename www/channel.html.tmp www/channel.html"));

    // When the write step fails, the result is failed, the old page stays whole and no .tmp file
    // is left behind.
    f.files.failing_steps.insert(MemoryFileSystem::Step::write);
    EXPECT_EQ(write_page_file(f.files, "www/channel.html", "<html>newer"), PageWriteResult::failed);
    EXPECT_EQ(f.files.files["www/channel.html"], "<html>new") << "the old page stays whole";
    EXPECT_FALSE(f.files.exists("www/channel.html.tmp"));
}

TEST(PageSchedule, OnlyWhenSomethingChangedAndAtMostEveryInterval) {
    constexpr Ticks kMinute = 60 * kTicksPerSecond;
    // Made with a 15-minute interval. A page is due the first time, and afterwards only when
    // changed() was called and the interval has passed since the last write or failure.
    PageSchedule schedule(15);
    EXPECT_TRUE(schedule.due(0)) << "the first page is due at once";
    schedule.written(0);
    EXPECT_FALSE(schedule.due(60 * kMinute)) << "nothing changed";
    schedule.changed();
    EXPECT_FALSE(schedule.due(14 * kMinute));
    EXPECT_TRUE(schedule.due(15 * kMinute));
    schedule.failed(15 * kMinute);
    EXPECT_FALSE(schedule.due(16 * kMinute)) << "a failed write waits its interval too";
    EXPECT_TRUE(schedule.due(30 * kMinute));
    schedule.written(30 * kMinute);
    schedule.changed();
    // An interval of 0 minutes is taken as 1, so one minute after the write at 30 the page is due
    // again.
    schedule.set_minutes(0);
    EXPECT_TRUE(schedule.due(31 * kMinute)) << "0 minutes is taken as 1";
}

}  // namespace
}  // namespace channelbot
