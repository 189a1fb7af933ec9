// What reaches the operator's console and the log file: control bytes from
// the server's names and texts only ever as readable escapes, and nothing
// of the console ever into the server connection, even when the bot is
// started with its standard descriptors closed.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_support.h"

namespace channelbot::e2e {
namespace {

using ::testing::HasSubstr;

// Bytes below 0x20 other than CR and LF, and DEL, in `text`, as "\xNN"
// (the login line's 0x03 0x04 are the program's own and allowed).
std::string raw_controls(std::string_view text, std::string_view allowed = "\r\n\x03\x04") {
    std::string found;
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if ((b < 0x20 || b == 0x7F) && allowed.find(c) == std::string_view::npos) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            found += hex;
        }
    }
    return found;
}

// Waits until the file `name` in the run's folder holds `text`.
bool wait_for_file_text(const E2eRun& run, std::string_view name, std::string_view text,
                        double seconds) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    while (run.read_file(name).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

TEST(ConsoleE2e, TalkLineWithEscapeSequencesIsLoggedWithoutRawControlBytes) {
    E2eRun run({login_script() +
                    "raw 1005 TALK mallory 0000 \"\\x1B]0;owned\\x07\\x1B[2J\"\\r\\n\n"
                    "raw 1004 WHISPER mal\\x1B[31mlory 0000 \"\\x7F\\x08\\x9B\\xC2\\x9B2J\"\\r\\n\n"
                    "pause 500\n"
                    "end\n",
                "NAME Bot\nPASS pw\nCHAN Lobby\nLOGFILE bot.log\n"});
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(run.chatsim_passed(30));
    ASSERT_TRUE(run.wait_for_console("lory whispers", 5)) << run.console();
    run.stop_bot();

    const std::string talk = "mallory says '\\x1B]0;owned\\x07\\x1B[2J'\n";
    // A lone 0x9B is a terminal control (CSI) to a terminal that reads
    // bytes as Latin-1, and its UTF-8 form to one that reads UTF-8: both
    // are shown escaped.
    const std::string whisper = "mal\\x1B[31mlory whispers '\\x7F\\x08\\x9B\\xC2\\x9B2J'\n";
    for (const std::string& where : {run.console(), run.read_file("bot.log")}) {
        EXPECT_THAT(where, HasSubstr(talk));
        EXPECT_THAT(where, HasSubstr(whisper));
        EXPECT_EQ(raw_controls(where), "") << where;
        EXPECT_EQ(where.find("\xC2\x9B"), std::string::npos);
        EXPECT_EQ(where.find('\x9B'), std::string::npos);
    }
}

// Under a supervisor the console is a pipe into its journal, which dates
// every line itself: the console holds the log file's lines without their
// date and time, with no CR and no raw control byte, the login's included.
TEST(ConsoleE2e, UnderAPipeTheConsoleHoldsTheLogsLinesWithoutTheirTimes) {
    E2eOptions options(login_script() +
                           "raw 1005 TALK mallory 0000 \"\\x1B[2Jhi\\rthere\"\\r\\n\n"
                           "pause 500\n"
                           "end\n",
                       "NAME Bot\nPASS pw\nCHAN Lobby\nLOGFILE bot.log\n");
    options.console_through_pipe = true;
    E2eRun run(options);
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(run.chatsim_passed(30));
    ASSERT_TRUE(run.wait_for_console("mallory says", 5)) << run.console();
    run.stop_bot();

    const std::string console = run.console();
    EXPECT_THAT(console, HasSubstr("\n\\x03\\x04Bot\n"));
    EXPECT_THAT(console, HasSubstr("\nmallory says '\\x1B[2Jhi\\x0Dthere'\n"));
    EXPECT_EQ(console.find('\r'), std::string::npos);
    EXPECT_EQ(raw_controls(console, "\n"), "") << console;
    const std::optional<std::string> log = without_log_times(run.read_file("bot.log"));
    ASSERT_TRUE(log.has_value());
    EXPECT_THAT(console, ::testing::StartsWith(*log));
}

// Started without standard output (or without any standard descriptor),
// the bot's console must not land in the server connection, nor the
// server's lines be read back as typed ones.
TEST(ConsoleE2e, StartedWithStandardDescriptorsClosedSendsNothingOfItsConsole) {
    struct Case {
        const char* label;
        std::vector<int> closed;
    } cases[] = {
        {"standard output closed", {1}},
        {"all three closed", {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        E2eOptions options(login_script() +
                               "send 1005 TALK carol 0000 \"hello\"\n"
                               "send 1004 WHISPER carol 0000 \"secret plans\"\n"
                               "pause 2000\n"
                               "end\n",
                           "NAME Bot\nPASS pw\nCHAN Lobby\nLOGFILE bot.log\n");
        options.bot_closed_fds = c.closed;
        // At real speed: a preloaded clock library opens files of its own
        // before the program starts, and would take the closed numbers.
        E2eRun run(options);
        ASSERT_TRUE(run.start());
        ASSERT_TRUE(run.chatsim_passed(30));
        // The console was there all along: the log shows what it printed.
        EXPECT_TRUE(wait_for_file_text(run, "bot.log", "carol whispers 'secret plans'\n", 10));
        run.stop_bot();
        EXPECT_THAT(run.read_file("bot.log"), HasSubstr("carol says 'hello'\n"));

        // The login went out once, then the one line the bot itself says.
        const std::string recorded = run.recorded();
        EXPECT_EQ(recorded.find("\x03\x04"), recorded.rfind("\x03\x04")) << recorded;
        EXPECT_TRUE(
            wire_matches(wire_lines_after_login(recorded), {"/away [ Corvane BoT v 1.0 ] \r\n"}));
    }
}

}  // namespace
}  // namespace channelbot::e2e
