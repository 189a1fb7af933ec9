// Held-back output: nothing leaves while a capture is open, and the pause a
// held-back line would cost is known before it is sent.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/output.h"
#include "support/fakes.h"
#include "support/output_fixture.h"

namespace channelbot {
namespace {

using testing::FakeServices;

using testing::OutputFixture;

// pause_if_sent predicts the pause before anything is sent, counting pieces of the current line
// already sent. For example, 13 bytes give 1500 + 13 × 25 = 1825, and 7 + 20 + 2 bytes give 2225.
// Lines over 256 bytes count as 256, giving 7900, and pieces without a line end give no pause.
TEST(OutputCapture, PauseIsKnownBeforeSending) {
    struct Case {
        const char* label;
        std::vector<std::string> before;  // sent first, unfinished
        std::vector<std::string> pieces;
        std::uint32_t pause;
    };
    const Case cases[] = {
        {"one short line", {}, {"/join Lobby\r\n"}, 1825},
        {"three pieces", {}, {"/m bob ", std::string(20, 't'), "\r\n"}, 2225},
        {"cut at 256 bytes", {}, {std::string(298, 'x') + "\r\n"}, 7900},
        {"pieces already out count", {"/m bob "}, {std::string(20, 't'), "\r\n"}, 2225},
        {"a long start leaves little room",
         {std::string(250, 'a')},
         {std::string(20, 'b') + "\r\n"},
         7900},
        {"no line end, no pause", {}, {"/m bob "}, 0},
    };
    for (const Case& c : cases) {
        OutputFixture f;
        // These pieces leave a line unfinished on the connection, so the prediction must add their
        // bytes.
        for (const std::string& p : c.before) f.out.send_text(p, Output::Echo::console_and_log);
        std::vector<Output::Piece> pieces;
        for (const std::string& p : c.pieces)
            pieces.push_back({p, Output::Echo::console_and_log, std::nullopt});
        EXPECT_EQ(f.out.pause_if_sent(pieces), c.pause) << c.label;
        for (const Output::Piece& p : pieces) f.out.send_text(p.text, p.echo);
        // The last recorded pause, or 0 when sending never paused.
        const std::uint32_t actual =
            f.fakes.sleeper.pauses.empty() ? 0 : f.fakes.sleeper.pauses.back();
        EXPECT_EQ(actual, c.pause) << c.label;
    }
}

// While a capture is open, send_logged still reports success but nothing reaches the socket and
// nothing paces. log_line goes to the console as usual, and end_capture returns the held pieces in
// order.
TEST(OutputCapture, NothingLeavesWhileCapturing) {
    OutputFixture f;
    f.out.begin_capture();
    EXPECT_TRUE(f.out.send_logged("/m %s ", "bob"));
    EXPECT_TRUE(f.out.send_logged("hello\r\n"));
    f.out.log_line("a log line\n");
    EXPECT_EQ(f.sent(), "");
    EXPECT_TRUE(f.fakes.sleeper.pauses.empty());
    EXPECT_EQ(f.fakes.console.output, "a log line\n");
    const std::vector<Output::Piece> pieces = f.out.end_capture();
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].text, "/m bob ");
    EXPECT_EQ(pieces[1].text, "hello\r\n");
    // After end_capture nothing is left pending, and sending returns to normal.
    EXPECT_EQ(f.out.pending_output_bytes(), 0);
    // Sending resumes as before.
    EXPECT_TRUE(f.out.send_logged("x\r\n"));
    EXPECT_EQ(f.sent(), "x\r\n");
}

}  // namespace
}  // namespace channelbot
