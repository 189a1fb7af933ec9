/*
 * Drives Output::send_line through OutputFixture, whose fakes record the bytes sent, each pause
 * slept, the console text and the files written. The tests fix the pacing rule of 1500 ms plus 25
 * ms per byte of the whole line, with at most 256 bytes counted. They also cover the 256-byte cap
 * that keeps CR LF at the end and the removal of CR, LF and NUL from formatted arguments. Finally
 * they check which channels quiet and log-only output reach, and what a failed or missing
 * connection returns.
 */
#include <gtest/gtest.h>

#include <string>

#include "net/output.h"
#include "support/fakes.h"
#include "support/output_fixture.h"

namespace channelbot {
namespace {

using testing::FakeServices;

using testing::OutputFixture;

// A whole line as it stands, shown as it is sent.
OutLine whole(const std::string& text) { return OutLine{text, text}; }

// For example, 13 bytes give 1825, 7 + 20 + 2 = 29 bytes give 2225, and 300 bytes count only 256,
// giving 1500 + 6400 = 7900.
TEST(OutputPacing, PauseIs1500PlusTwentyFivePerByteOfTheWholeLine) {
    struct Case {
        const char* label;
        std::string line;
        std::uint32_t pause;
    };
    const Case cases[] = {
        {"join line of 13 bytes", "/join Lobby\r\n", 1825},
        {"whisper of 7 + 20 + 2 bytes", "/m bob " + std::string(20, 't') + "\r\n", 2225},
        {"a line of 300 characters counts 256", std::string(298, 'x') + "\r\n", 7900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        OutputFixture f;
        EXPECT_TRUE(f.out.send_line(whole(c.line)));
        EXPECT_EQ(f.fakes.sleeper.pauses, (std::vector<std::uint32_t>{c.pause}));
    }
}

TEST(OutputPacing, ALineGivenWithoutItsLineEndGetsOne) {
    OutputFixture f;
    f.out.send_line(whole("/m bob hi"));
    EXPECT_EQ(f.sent(), "/m bob hi\r\n");
    // 9 bytes plus the added CR LF make 11, so the pause is 1775.
    EXPECT_EQ(f.fakes.sleeper.pauses, (std::vector<std::uint32_t>{1500 + 11 * 25}));
}

TEST(OutputLineCap, ALongLineIsCutBeforeItsLineEndSoTheNextLineStaysApart) {
    OutputFixture f;
    const std::string text(300, 'a');
    f.out.send_line(logged_line("%s\r\n", text));
    f.out.send_line(logged_line("next\r\n"));
    const std::string wire = f.sent();
    // 254 bytes of text plus CR LF fill exactly 256, and the line end survives the cut so "next"
    // is not joined onto it.
    EXPECT_EQ(wire, std::string(254, 'a') + "\r\n" + "next\r\n");
    // The console still shows the whole text.
    EXPECT_EQ(f.fakes.console.output, text + "\r\n" + "next\r\n");
}

// The cap applies to the whole assembled line, not to each part. 7 bytes of prefix plus 247 b's
// plus CR LF make 256, and " tail" is cut away.
TEST(OutputLineCap, TheWholeLineSharesTheCap) {
    OutputFixture f;
    LineText line;
    line.add("/m %s ", "bob").add("%s", std::string(400, 'b')).add(" tail\r\n");
    f.out.send_line(OutLine{line.wire(), line.shown()});
    const std::string wire = f.sent();
    ASSERT_EQ(wire.size(), 256u);
    EXPECT_EQ(wire.substr(0, 7), "/m bob ");
    EXPECT_EQ(wire.substr(7, 247), std::string(247, 'b'));
    EXPECT_EQ(wire.substr(254), "\r\n");
    EXPECT_EQ(f.fakes.sleeper.pauses, (std::vector<std::uint32_t>{1500 + 256 * 25}));
}

TEST(OutputLineCap, BoundaryLengths) {
    struct Case {
        std::size_t body;
        std::size_t on_wire;
    };
    // A body of 253 sends 255 bytes whole and 254 fills exactly 256. A body of 255 is cut to 256
    // with CR LF kept last.
    for (Case c : {Case{253, 255}, Case{254, 256}, Case{255, 256}}) {
        SCOPED_TRACE(c.body);
        OutputFixture f;
        f.out.send_line(logged_line("%s\r\n", std::string(c.body, 'z')));
        EXPECT_EQ(f.sent().size(), c.on_wire);
        EXPECT_EQ(f.sent().substr(f.sent().size() - 2), "\r\n");
        EXPECT_EQ(f.sent().find('\0'), std::string::npos);
    }
}

TEST(OutputArguments, LineBreaksAndNulFromArgumentsNeverReachTheServer) {
    OutputFixture f;
    // CR is removed from "bo\rb", and LF and NUL from the five bytes "a\nb\0c", leaving "bob" and
    // "abc".
    f.out.send_line(logged_line("/m %s %s\r\n", std::string("bo\rb"), std::string("a\nb\0c", 5)));
    EXPECT_EQ(f.sent(), "/m bob abc\r\n");
}

// The quiet line reaches the server but not the console. log_line reaches the console and the log
// file, which drops the CR and stamps the time.
TEST(OutputChannels, AQuietLineShowsNothingAndALogLineSendsNothing) {
    OutputFixture f;
    f.log.set_log_file("bot.log");
    f.out.send_line(quiet_line("%s\r\n", "secret"));
    f.log.log_line("note\r\n");
    EXPECT_EQ(f.sent(), "secret\r\n");
    EXPECT_EQ(f.fakes.console.output, "note\r\n");
    EXPECT_EQ(f.fakes.files.files["bot.log"], "2000-01-01 00:00:01 note\n");
    // log_line never paces, even for a text ending in CR LF.
    EXPECT_EQ(f.fakes.sleeper.pauses.size(), 1u);
}

// Without set_log_file, log_line still runs but no file appears.
TEST(OutputChannels, NoLogFileWritesNoFile) {
    OutputFixture f;
    f.out.send_line(logged_line("hello\r\n"));
    f.log.log_line("x\n");
    EXPECT_TRUE(f.fakes.files.files.empty());
}

// When the send fails, the call returns false and nothing is slept, yet the console has already
// shown the line.
TEST(OutputFailures, AFailedSendReportsFailureAndLeavesPacingAlone) {
    OutputFixture f;
    f.fakes.network.connection(f.sock)->send_fails = true;
    EXPECT_FALSE(f.out.send_line(logged_line("line\r\n")));
    EXPECT_TRUE(f.fakes.sleeper.pauses.empty());
    EXPECT_EQ(f.fakes.console.output, "line\r\n");
}

TEST(OutputFailures, NoConnectionIsAFailedSend) {
    OutputFixture f;
    // With kNoSocket set, send_line reports failure.
    f.out.set_socket(kNoSocket);
    EXPECT_FALSE(f.out.send_line(logged_line("x\r\n")));
}

}  // namespace
}  // namespace channelbot
