// Control bytes from names and texts reach the console and the log file
// only escaped; the server gets the bytes as they are.

#include <gtest/gtest.h>

#include <string>

#include "base/text_format.h"
#include "net/output.h"
#include "support/output_fixture.h"
#include "support/test_helpers.h"

namespace channelbot::testing {
namespace {

// Bytes below 0x20 other than CR and LF, DEL, and the one-byte C1 controls
// (the texts tested with hold no UTF-8, so any byte 0x80 to 0x9F is one).
bool has_raw_controls(std::string_view text) {
    // The check goes byte by byte, so a C1 control written as two UTF-8 bytes is caught by its
    // second byte, which is 0x80 to 0x9F.
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // CR and LF are allowed because console and log lines end with them; one range, 0x7F to
        // 0x9F, covers DEL and every one-byte C1 control.
        if ((b < 0x20 && c != '\r' && c != '\n') || (b >= 0x7F && b <= 0x9F)) return true;
    }
    return false;
}

TEST(EscapeControls, Table) {
    // The two expected columns differ only in the line-ends row, where escape turns CR and LF into
    // \x0D and \x0A and keep leaves them as they are.
    struct Case {
        const char* label;
        std::string in;
        std::string escaped;     // LineEnds::escape
        std::string keep_lines;  // LineEnds::keep
    } cases[] = {
        {"plain text", "hello world", "hello world", "hello world"},
        {"window title and clear screen", "\x1B]0;owned\x07\x1B[2J", "\\x1B]0;owned\\x07\\x1B[2J",
         "\\x1B]0;owned\\x07\\x1B[2J"},
        {"NUL, tab, backspace, DEL", std::string("a\0b\tc\bd\x7F", 8), "a\\x00b\\x09c\\x08d\\x7F",
         "a\\x00b\\x09c\\x08d\\x7F"},
        {"line ends", "one\r\ntwo\n", "one\\x0D\\x0Atwo\\x0A", "one\r\ntwo\n"},
        {"C1 control in UTF-8 (CSI)",
         "\xC2\x9B"
         "2J",
         "\\xC2\\x9B2J", "\\xC2\\x9B2J"},
        {"C1 range ends", "\xC2\x80|\xC2\x9F|\xC2\xA0", "\\xC2\\x80|\\xC2\\x9F|\xC2\xA0",
         "\\xC2\\x80|\\xC2\\x9F|\xC2\xA0"},
        {"UTF-8 letters and other high bytes stay, a lone C1 byte does not",
         "caf\xC3\xA9 \x9B \xFF \xC2", "caf\xC3\xA9 \\x9B \xFF \xC2",
         "caf\xC3\xA9 \\x9B \xFF \xC2"},
        {"a backslash stays", "a\\x1B", "a\\x1B", "a\\x1B"},
        {"space and tilde are printable", " ~", " ~", " ~"},
    };
    // SCOPED_TRACE adds the label to any failure, so a failing row can be told apart from the
    // others.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(escape_controls(c.in), c.escaped);
        EXPECT_EQ(escape_controls(c.in, LineEnds::keep), c.keep_lines);
    }
}

// A byte 0x80 to 0x9F is a C1 control to a terminal unless it continues a
// valid UTF-8 sequence.
TEST(EscapeControls, HighBytesOutsideValidUtf8) {
    // Only bytes 0x80 to 0x9F that don't finish a valid sequence are escaped; in the cut sequence
    // E2 80, the lead byte E2 stays raw and 80 becomes \x80.
    struct Case {
        const char* label;
        std::string in;
        std::string escaped;
    } cases[] = {
        {"CSI alone",
         "a\x9B"
         "2Jb",
         "a\\x9B2Jb"},
        {"every one-byte C1 control", "\x80\x8F\x90\x9F", "\\x80\\x8F\\x90\\x9F"},
        {"CSI after a valid two-byte letter", "\xC3\xA9\x9B", "\xC3\xA9\\x9B"},
        {"three-byte letters whose last byte is 0x80 to 0x9F",
         "\xE2\x80\x9C"
         "quoted\xE2\x80\x9D \xE2\x82\xAC",
         "\xE2\x80\x9C"
         "quoted\xE2\x80\x9D \xE2\x82\xAC"},
        {"a four-byte character", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"a sequence cut at the end", "ok\xE2\x80", "ok\xE2\\x80"},
        {"a sequence cut by plain text",
         "\xE2\x9B"
         "x",
         "\xE2\\x9Bx"},
        {"a four-byte sequence cut short", "\xF0\x9F\x98!", "\xF0\\x9F\\x98!"},
        {"an overlong form is no letter", "\xC0\x9B|\xE0\x80\x9B", "\xC0\\x9B|\xE0\\x80\\x9B"},
        {"a surrogate is no letter", "\xED\xA0\x80", "\xED\xA0\\x80"},
        {"Latin-1 text stays", "caf\xE9 na\xEFve \xA9 \xFF", "caf\xE9 na\xEFve \xA9 \xFF"},
        {"stray continuation bytes above the C1 range stay", "\xA0\xBF", "\xA0\xBF"},
        {"C1 in UTF-8 is escaped whole",
         "\xC2\x9B"
         "2J",
         "\\xC2\\x9B2J"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(escape_controls(c.in), c.escaped);
        // Both modes get the same expectation, since no input in this table holds CR or LF.
        EXPECT_EQ(escape_controls(c.in, LineEnds::keep), c.escaped);
    }
}

// Rows run from 0 up to the largest unsigned long long, 2^64-1, with a comma every three digits
// counted from the right.
TEST(ThousandsSeparators, Table) {
    const std::pair<unsigned long long, const char*> cases[] = {
        {0, "0"},
        {1, "1"},
        {999, "999"},
        {1000, "1,000"},
        {2600, "2,600"},
        {999999, "999,999"},
        {1000000, "1,000,000"},
        {18446744073709551615ULL, "18,446,744,073,709,551,615"},
    };
    // The number is streamed into the failure message to show which row broke.
    for (const auto& [n, text] : cases) EXPECT_EQ(with_thousands_separators(n), text) << n;
}

// Logs to a file as well, so that the log shows what the console shows.
struct LoggingOutputFixture : ::channelbot::testing::OutputFixture {
    // Setting a log file makes every line shown on the console also written, with a timestamp, to
    // bot.log in the fake file system.
    LoggingOutputFixture() { log.set_log_file("bot.log"); }
    std::string log_text() { return fakes.files.files["bot.log"]; }
};

TEST(ConsoleEscape, OutputOperations) {
    // ESC [2J clears a terminal screen and BEL rings it; the letters around them show that the
    // text goes on after the escapes.
    const std::string evil = "x\x1B[2J\x07y";
    // In the row with hi\r\n/quit, line breaks inside an argument are removed even on the wire, so
    // the argument can't start a second command line.
    struct Case {
        const char* label;
        // The call takes both the output and the log, so each row can use log_line or send_line.
        std::function<void(Output&, Log&)> call;
        std::string shown;   // on the console
        std::string logged;  // in the log file, after the date and time
        std::string sent;
    } cases[] = {
        {"log_line: the argument escaped, the format's line end kept",
         [&](Output&, Log& l) { l.log_line("%s says '%s'\n", evil, evil); },
         "x\\x1B[2J\\x07y says 'x\\x1B[2J\\x07y'\n", "x\\x1B[2J\\x07y says 'x\\x1B[2J\\x07y'\n",
         ""},
        {"log_line: line breaks in an argument shown, not obeyed",
         [](Output&, Log& l) { l.log_line("INFO: %s\n", "a\r\nfake line\n"); },
         "INFO: a\\x0D\\x0Afake line\\x0A\n", "INFO: a\\x0D\\x0Afake line\\x0A\n", ""},
        {"a logged line: escaped on the console, as it is on the wire; the log has no CR",
         [&](Output& o, Log&) { o.send_line(logged_line("/m %s %s\r\n", "bob", evil)); },
         "/m bob x\\x1B[2J\\x07y\r\n", "/m bob x\\x1B[2J\\x07y\n", "/m bob " + evil + "\r\n"},
        {"a logged line: line breaks dropped from both, as before",
         [](Output& o, Log&) { o.send_line(logged_line("%s\r\n", "hi\r\n/quit")); }, "hi/quit\r\n",
         "hi/quit\n", "hi/quit\r\n"},
        {"the login's own control bytes: shown as sent, escaped in the log",
         [](Output& o, Log&) { o.send_line(logged_line("%c%c%s\r\n", '\x03', '\x04', "Bot")); },
         "\x03\x04"
         "Bot\r\n",
         "\\x03\\x04Bot\n",
         "\x03\x04"
         "Bot\r\n"},
        {"a line put together in parts: line ends kept, other controls escaped",
         [&](Output& o, Log&) {
             // LineText builds the wire text and the shown text side by side; OutLine carries
             // both, so the console gets the escaped one and the server the raw one.
             LineText line;
             line.add("say %s", evil).add("\r\n");
             o.send_line(OutLine{line.wire(), line.shown()});
         },
         "say x\\x1B[2J\\x07y\r\n", "say x\\x1B[2J\\x07y\n", "say " + evil + "\r\n"},
    };
    // A fresh fixture for each row, so the console, log and sent text hold only that row's output.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        LoggingOutputFixture f;
        c.call(f.out, f.log);
        EXPECT_EQ(f.fakes.console.output, c.shown);
        // Each log line begins with the fake clock's fixed date and time.
        EXPECT_EQ(f.log_text(), "2000-01-01 00:00:00 " + c.logged);
        EXPECT_EQ(f.sent(), c.sent);
    }
}

// Every event line that logs a name or text, with control bytes in both.
TEST(ConsoleEscape, NoEventLogsRawControlBytes) {
    // Each line carries escapes in a name, a text or both; one uses 0x9B, the one-byte CSI,
    // instead of ESC [.
    const std::string lines[] = {
        "1001 USER ev\x1B[2Jil 0000 [ST\x1B"
        "AR]",
        "1002 JOIN ev\x07il 0000 [\x1B]0;t\x07]",
        "1009 USER ev\x1B"
        "il 0002",
        "1003 LEAVE ev\x1B"
        "il 0000",
        "1005 TALK ev\x1B"
        "il 0000 \"\x1B]0;owned\x07\x1B[2J\"",
        "1004 WHISPER ev\x1B"
        "il 0000 \"\x1B[2J\x7F\"",
        "1005 TALK ev\x9B"
        "il 0000 \"\x9B"
        "2J\x9B"
        "0m\"",
        "1018 INFO \"\x1B[2Jev\x1B"
        "il is logged on from account #5\"",
        "1019 ERROR \"\x1B[31mred\"",
        "1023 EMOTE ev\x1B"
        "il 0000 \"\x1B[5mblink\"",
        "1007 CHANNEL \"Lob\x1B"
        "by\"",
        "2010 NAME B\x1B"
        "ot",
        "1234 ODD ev\x1B"
        "il 0000 \"\x1B[2J\"",
    };
    // Logging to a file, so that the log can be checked too once every line has been handled.
    BotHarness h(config_with("LOGFILE bot.log\n"));
    h.enter_home_channel();
    h.give_bot_ops();
    for (const std::string& line : lines) {
        // The trace is itself escaped, so that a failure report can't act on the terminal that
        // runs the tests.
        SCOPED_TRACE(escape_controls(line));
        // A minute apart: a line the bot ignores is not summed up with an
        // earlier one of its kind.
        h.fakes.clock.advance_seconds(60);
        h.line(line);
        const std::string shown = h.take_console();
        // Output is required first: an empty console would otherwise pass the control-byte check
        // without testing anything.
        EXPECT_FALSE(shown.empty());
        // On failure, the output is printed escaped but with its line ends kept, so it reads line
        // by line.
        EXPECT_FALSE(has_raw_controls(shown)) << escape_controls(shown, LineEnds::keep);
    }
    // The whole log, written across every line above, must also hold no raw control bytes.
    EXPECT_FALSE(has_raw_controls(h.fakes.files.files["bot.log"]));
}

}  // namespace
}  // namespace channelbot::testing
