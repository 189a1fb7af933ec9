// Whole lines: each part formatted once for the server and once for the log,
// and the pause a line would cost known before it is sent.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/output.h"
#include "net/pacing.h"
#include "support/fakes.h"
#include "support/output_fixture.h"

namespace channelbot {
namespace {

using testing::OutputFixture;

// pause_after predicts the pause send_line will then sleep. A line without CR LF gets one added,
// so "/m bob hi" counts 9 + 2 = 11 bytes. An empty wire is a log-only line and costs nothing.
TEST(OutputLine, PauseIsKnownBeforeSending) {
    struct Case {
        const char* label;
        std::string line;
        std::uint32_t pause;
    };
    const Case cases[] = {
        {"one short line", "/join Lobby\r\n", 1825},
        {"a whisper", "/m bob " + std::string(20, 't') + "\r\n", 2225},
        {"cut at 256 bytes", std::string(298, 'x') + "\r\n", 7900},
        {"a long start leaves little room", std::string(250, 'a') + std::string(20, 'b') + "\r\n",
         7900},
        {"no line end: one is added", "/m bob hi", 1500 + 11 * 25},
        {"a line for the log only", "", 0},
    };
    for (const Case& c : cases) {
        OutputFixture f;
        // The wire text goes to the server. "shown\n" is what the console must show in every case.
        const OutLine line{c.line, "shown\n"};
        EXPECT_EQ(pause_after(line), c.pause) << c.label;
        EXPECT_TRUE(f.out.send_line(line)) << c.label;
        const std::uint32_t actual =
            f.fakes.sleeper.pauses.empty() ? 0 : f.fakes.sleeper.pauses.back();
        EXPECT_EQ(actual, c.pause) << c.label;
        EXPECT_NE(f.fakes.console.output.find("shown\n"), std::string::npos) << c.label;
    }
}

// A log-only line reaches the console with its escape byte shown as \x1B. It sends nothing and
// causes no pause, so lines_sent counts only the later server line.
TEST(OutputLine, ALogOnlyLineReachesOnlyTheConsoleAndTheLog) {
    OutputFixture f;
    f.out.send_line(log_only_line("%s joined\n", "e\x1b[2Jvil"));
    EXPECT_EQ(f.sent(), "");
    EXPECT_TRUE(f.fakes.sleeper.pauses.empty()) << "no pause for a line the server never got";
    EXPECT_EQ(f.fakes.console.output, "e\\x1B[2Jvil joined\n");
    f.out.send_line(logged_line("Banned %s\r\n", "x"));
    EXPECT_EQ(f.sent(), "Banned x\r\n");
    EXPECT_EQ(f.out.lines_sent(), 1u);
}

TEST(LineText, EachPartFormattedForServerAndLog) {
    LineText text;
    // The CR and LF in the argument are removed on both sides. BEL stays raw on the wire but is
    // shown escaped as \x07, and format_lead is the first character of the first format.
    text.add("%s (%c", "a\r\nb\x07", 'R').add(") uses:").add(" %s", "c");
    EXPECT_EQ(text.wire(), "ab\x07 (R) uses: c");
    EXPECT_EQ(text.shown(), "ab\\x07 (R) uses: c");
    EXPECT_EQ(text.format_lead(), '%');
    EXPECT_FALSE(text.ends_line());
    text.add("\r\n");
    // ends_line only becomes true once the text ends with CR LF.
    EXPECT_TRUE(text.ends_line());
}

// After blanks and control bytes, a leading '/' or '!' is returned as refused unless the format's
// own first character is that same one. '\0' means the line is accepted.
TEST(LineGuard, OnlyTheFormatMayBeginALineWithACommandCharacter) {
    struct Case {
        const char* label;
        char format_lead;
        std::string line;
        char refused;
    };
    const Case cases[] = {
        {"a name first", '%', "/ban x", '/'},
        {"after blanks and controls", '%', " \x01\t!kick", '!'},
        {"the format's own slash", '/', "/designate x", '\0'},
        {"the format's slash, a user's bang", '/', "!x", '!'},
        {"plain text", '%', "hello /ban", '\0'},
        {"nothing at all", '\0', "   ", '\0'},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(unbidden_command_start(c.format_lead, c.line), c.refused) << c.label;
    }
}

}  // namespace
}  // namespace channelbot
