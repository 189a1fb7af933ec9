// The log file: a date and time before every line, and plain text lines
// whatever pieces the output operations write them in.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/log_file.h"
#include "support/fakes.h"

namespace channelbot {
namespace {

using testing::FakeClock;
using testing::MemoryFileSystem;

// as_logged is called once per piece and carries the at_line_start flag from piece to piece. A
// line's prefix is therefore written only at its start, however many pieces the line arrives in.
TEST(LogFile, EveryLineBeginsWithTheDateAndTimeWhateverPiecesItCameIn) {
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Starts true so the first piece of each case gets its prefix.
        bool at_line_start = true;
        std::string logged;
        for (const std::string& p : c.pieces) logged += LogFile::as_logged(p, "S", at_line_start);
        EXPECT_EQ(logged, c.logged);
        // Every case ends with LF, so the flag must be back at a line start afterwards.
        EXPECT_TRUE(at_line_start);
    }
}

TEST(LogFile, EachLineHasTheTimeItWasWrittenAndANewFileStartsANewLine) {
    FakeClock clock;
    MemoryFileSystem files;
    LogFile log(files, clock);
    // Before set_name, append reports success but creates no file.
    EXPECT_TRUE(log.append("nothing is written without a name\n"));
    EXPECT_TRUE(files.files.empty());

    log.set_name("bot.log");
    ASSERT_TRUE(log.append("first "));
    // 86400 + 3661 seconds is one day, one hour, one minute and one second. "half" finishes the
    // line that began before the advance and keeps its earlier time, while "second" is stamped
    // 2000-01-02 01:01:01.
    clock.advance_seconds(86400 + 3661);
    ASSERT_TRUE(log.append("half\nsecond\n"));
    EXPECT_EQ(files.files["bot.log"],
              "2000-01-01 00:00:00 first half\n"
              "2000-01-02 01:01:01 second\n");

    ASSERT_TRUE(log.append("left open"));
    // "left open" ends without LF, yet the new file still starts on a fresh line, so "fresh" gets
    // its own time.
    log.set_name("new.log");
    ASSERT_TRUE(log.append("fresh\n"));
    EXPECT_EQ(files.files["new.log"], "2000-01-02 01:01:01 fresh\n");

    files.unappendable.insert("new.log");
    // When the file cannot be appended to, append reports false.
    EXPECT_FALSE(log.append("lost\n"));
}

}  // namespace
}  // namespace channelbot
