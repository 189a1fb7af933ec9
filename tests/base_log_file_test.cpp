// The log file: a date and time before every line, and plain text lines
// whatever pieces the output operations write them in, a full disk included.

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "base/log_file.h"
#include "support/fakes.h"

namespace channelbot {
namespace {

using testing::FakeClock;
using testing::MemoryFileSystem;

// The pieces of each case go through LogFile::as_logged in order, with the stamp "S" and one
// at_line_start flag shared by all the calls, so only the conversion is checked here: no file and
// no clock are involved.
TEST(LogFile, EveryLineBeginsWithTheDateAndTimeWhateverPiecesItCameIn) {
    // The label reaches failure messages through SCOPED_TRACE; logged is what all the pieces give
    // together, with "S " before each line.
    struct Case {
        const char* label;
        std::vector<std::string> pieces;
        std::string logged;
    } cases[] = {
        {"one line", {"hello\n"}, "S hello\n"},
        {"a whisper in three pieces is one line",
         {"/m bob ", "hi there", "\r\n"},
         "S /m bob hi there\n"},
        {"two lines in one piece", {"a\nb\n"}, "S a\nS b\n"},
        {"an unfinished line goes on in the next piece",
         {"Unhandled event ID 1016", "The server closed the connection\n"},
         "S Unhandled event ID 1016The server closed the connection\n"},
        {"an empty line still has its time", {"\n"}, "S \n"},
        {"the CR of CR LF is left out",
         {"Server stopped responding...reconnecting...\r\n"},
         "S Server stopped responding...reconnecting...\n"},
        {"the login's bytes and a lone CR are shown escaped",
         {"\x03\x04"
          "Bot\r\n",
          "a\rb\n"},
         "S \\x03\\x04Bot\nS a\\x0Db\n"},
        {"a line cut at the length limit ends in LF alone", {"typed\n"}, "S typed\n"},
        {"escape sequences never reach the file", {"\x1B]0;title\x07\n"}, "S \\x1B]0;title\\x07\n"},
    };
    // The flag is declared inside the loop, so no case can leave a line open for the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // It starts true so the first piece gets a stamp; as_logged changes it through the
        // reference, so a piece ending mid-line leaves it false and the next piece goes on without
        // a new "S".
        bool at_line_start = true;
        std::string logged;
        for (const std::string& p : c.pieces) logged += LogFile::as_logged(p, "S", at_line_start);
        EXPECT_EQ(logged, c.logged);
        // Every case's last piece ends in a line feed, so the flag must be true again here.
        EXPECT_TRUE(at_line_start);
    }
}

// The expected stamps show the fake clock starting at 2000-01-01 00:00:00; it moves only when the
// test advances it.
TEST(LogFile, EachLineHasTheTimeItWasWrittenAndANewFileStartsANewLine) {
    FakeClock clock;
    MemoryFileSystem files;
    LogFile log(files, clock);
    // Before set_name, append reports success and still creates no file.
    EXPECT_TRUE(log.append("nothing is written without a name\n"));
    EXPECT_TRUE(files.files.empty());

    log.set_name("bot.log");
    // "first " leaves the line open, so "half" below continues it under the stamp taken when it
    // began.
    ASSERT_TRUE(log.append("first "));
    // 86400 + 3661 seconds is one day, one hour, one minute and one second, which gives "second"
    // the stamp 2000-01-02 01:01:01.
    clock.advance_seconds(86400 + 3661);
    ASSERT_TRUE(log.append("half\nsecond\n"));
    EXPECT_EQ(files.files["bot.log"],
              "2000-01-01 00:00:00 first half\n"
              "2000-01-02 01:01:01 second\n");

    // "left open" stays unfinished in bot.log; new.log then starts with a freshly stamped line
    // instead of going on with it.
    ASSERT_TRUE(log.append("left open"));
    log.set_name("new.log");
    ASSERT_TRUE(log.append("fresh\n"));
    EXPECT_EQ(files.files["new.log"], "2000-01-02 01:01:01 fresh\n");

    files.unappendable.insert("new.log");
    // A file the file system refuses to append to makes append return false.
    EXPECT_FALSE(log.append("lost\n"));
}

// The 20 bytes are 10 for the date, a space, 8 for the time and a space; the space given in the
// steps below is this plus the bytes of text the disk takes.
constexpr std::size_t kStampBytes = 20;  // "2000-01-01 00:00:00 "
// kStampBytes plus this size is exactly the room one stamped notice of one missed line needs.
constexpr std::string_view kOneLineMissed = "The log missed 1 line while the disk was full\n";

// Each step appends one piece with the disk taking at most `space` more
// bytes (none: as many as come). A line that loses any part is counted as
// missed, and the rest of it is dropped; the first line that reaches the file
// again is preceded by the count, on a line of its own.
TEST(LogFile, AFullDiskCostsLinesButNeverGluesTwoTogether) {
    // A space of nullopt puts no limit on the disk; reaches_the_file is what append must return;
    // seconds_later moves the clock before the append; unopenable holds for its own step only.
    struct Step {
        std::optional<std::size_t> space;
        std::string piece;
        bool reaches_the_file;
        std::int64_t seconds_later = 0;
        bool unopenable = false;  // a missing folder, say
    };
    struct Case {
        const char* label;
        std::vector<Step> steps;
        std::string file;
    };
    // "/m bob " gets room for its stamp and "/m" only, so it counts as one missed line;
    // "hello\r\n" finishes that same line and adds nothing. With 2599 whole lines lost, the notice
    // reads 1 + 2599 = 2,600.
    const std::vector<Step> many_lost = [] {
        std::vector<Step> steps{{std::nullopt, "before\n", true},
                                {kStampBytes + 2, "/m bob ", false},
                                {0, "hello\r\n", false}};
        for (int i = 0; i < 2599; ++i)
            steps.push_back({0, "Couldn't write database file!!\n", false});
        // 12 * 3600 = 43200 seconds moves the clock to 12:00:00, the stamp of both the notice and
        // the line after it.
        steps.push_back({std::nullopt, "Database saved again\n", true, 12 * 3600});
        return steps;
    }();
    // In the last case, 2 * 20 + 5 = 45 bytes let in "one\n" with its stamp (24 bytes) and 21
    // more: a stamp and "t". The rest of "two", then "three" and "four", give a count of 3.
    const Case cases[] = {
        {"a line cut short, 2,599 lost whole, then room again", many_lost,
         "2000-01-01 00:00:00 before\n"
         "2000-01-01 00:00:00 /m\n"
         "2000-01-01 12:00:00 The log missed 2,600 lines while the disk was full\n"
         "2000-01-01 12:00:00 Database saved again\n"},
        {"one line lost whole",
         {{std::nullopt, "one\n", true}, {0, "two\n", false}, {std::nullopt, "three\n", true}},
         "2000-01-01 00:00:00 one\n"
         "2000-01-01 00:00:00 The log missed 1 line while the disk was full\n"
         "2000-01-01 00:00:00 three\n"},
        {"the line ends where the disk does: nothing is missed",
         {{kStampBytes + 4, "one\n", true}, {std::nullopt, "two\n", true}},
         "2000-01-01 00:00:00 one\n"
         "2000-01-01 00:00:00 two\n"},
        {"cut before its line end: the line is ended, and counted",
         {{kStampBytes + 3, "one\n", false}, {std::nullopt, "two\n", true}},
         "2000-01-01 00:00:00 one\n"
         "2000-01-01 00:00:00 The log missed 1 line while the disk was full\n"
         "2000-01-01 00:00:00 two\n"},
        {"the start of a line reached the file, its end did not",
         {{std::nullopt, "Unhandled event ", true},
          {0, "ID 1016\n", false},
          {std::nullopt, "next\n", true}},
         "2000-01-01 00:00:00 Unhandled event \n"
         "2000-01-01 00:00:00 The log missed 1 line while the disk was full\n"
         "2000-01-01 00:00:00 next\n"},
        {"the rest of a lost line is dropped, the lines after it are not",
         {{0, "/m bob ", false}, {std::nullopt, "hi\r\nafter\n", true}},
         "2000-01-01 00:00:00 The log missed 1 line while the disk was full\n"
         "2000-01-01 00:00:00 after\n"},
        {"the rest of a lost line alone reaches nothing",
         {{0, "/m bob ", false}, {std::nullopt, "hi\r\n", false}, {std::nullopt, "x\n", true}},
         "2000-01-01 00:00:00 The log missed 1 line while the disk was full\n"
         "2000-01-01 00:00:00 x\n"},
        {"a count cut short is written again, with the lines lost meanwhile",
         {{0, "a\n", false}, {kStampBytes + 4, "b\n", false}, {std::nullopt, "c\n", true}},
         "2000-01-01 00:00:00 The \n"
         "2000-01-01 00:00:00 The log missed 2 lines while the disk was full\n"
         "2000-01-01 00:00:00 c\n"},
        {"room for the count alone: the next count is of the lines lost since",
         {{0, "a\n", false},
          {kStampBytes + kOneLineMissed.size(), "b\n", false},
          {std::nullopt, "c\n", true}},
         "2000-01-01 00:00:00 The log missed 1 line while the disk was full\n"
         "2000-01-01 00:00:00 The log missed 1 line while the disk was full\n"
         "2000-01-01 00:00:00 c\n"},
        {"a file that could not be opened misses lines, but no disk ran full",
         {{std::nullopt, "one\n", false, 0, true},
          {std::nullopt, "two\n", false, 0, true},
          {std::nullopt, "three\n", true}},
         "2000-01-01 00:00:00 The log missed 2 lines while it could not be written\n"
         "2000-01-01 00:00:00 three\n"},
        {"a full disk among the reasons is named",
         {{0, "one\n", false},
          {std::nullopt, "two\n", false, 0, true},
          {std::nullopt, "three\n", true}},
         "2000-01-01 00:00:00 The log missed 2 lines while the disk was full\n"
         "2000-01-01 00:00:00 three\n"},
        {"lines in one piece, some of them lost",
         {{kStampBytes * 2 + 5, "one\ntwo\nthree\nfour\n", false}, {std::nullopt, "five\n", true}},
         "2000-01-01 00:00:00 one\n"
         "2000-01-01 00:00:00 t\n"
         "2000-01-01 00:00:00 The log missed 3 lines while the disk was full\n"
         "2000-01-01 00:00:00 five\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh clock, file system and log for each case, so no missed count carries over.
        FakeClock clock;
        MemoryFileSystem files;
        LogFile log(files, clock);
        log.set_name("bot.log");
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            clock.advance_seconds(step.seconds_later);
            // append_space is set on every step, so a nullopt step lifts any limit a step before
            // it set.
            files.append_space = step.space;
            // Clearing the set on the other steps opens the file again, as the third step of the
            // unopenable cases needs.
            if (step.unopenable) {
                files.unappendable.insert("bot.log");
            } else {
                files.unappendable.clear();
            }
            EXPECT_EQ(log.append(step.piece), step.reaches_the_file) << "step " << i;
        }
        EXPECT_EQ(files.files["bot.log"], c.file);
        // The total a monitor reads is what the file's notices counted.
        std::uint64_t counted = 0;
        // The pattern takes "line" and "lines" and digits with commas, and matches the notices for
        // a full disk and for a file that could not be written alike.
        const std::regex notice("The log missed ([0-9,]+) lines? while");
        for (std::sregex_iterator it(c.file.begin(), c.file.end(), notice), end; it != end; ++it) {
            std::string digits = (*it)[1];
            // Removing the commas lets "2,600" parse as 2600.
            std::erase(digits, ',');
            counted += std::stoull(digits);
        }
        // A notice cut short, such as "The ", matches nothing; its lines are counted in the next
        // notice. So the sum from the file must equal lines_missed: in the "count cut short" case
        // that is 2.
        EXPECT_EQ(log.lines_missed(), counted);
    }
}

}  // namespace
}  // namespace channelbot
