// The console the log writes to: a terminal shows each text as it stands;
// anything else (a supervisor's journal, a pipe, a file) gets the lines the
// log file gets, without their date and time.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/log.h"
#include "support/fakes.h"
#include "support/text_count.h"

namespace channelbot {
namespace {

using testing::FakeServices;

TEST(LogConsole, ATerminalShowsTextsAsTheyStandAJournalGetsPlainLines) {
    struct Case {
        const char* label;
        std::vector<std::string> pieces;
        std::string on_terminal;
        std::string in_journal;
    } cases[] = {
        {"a plain line",
         {"Connected to 127.0.0.1 port 6112\n"},
         "Connected to 127.0.0.1 port 6112\n",
         "Connected to 127.0.0.1 port 6112\n"},
        {"the login's echo",
         {"\x03\x04"
          "Bot\r\n"},
         "\x03\x04"
         "Bot\r\n",
         "\\x03\\x04Bot\n"},
        {"a whisper in three pieces",
         {"/m bob ", "hi there", "\r\n"},
         "/m bob hi there\r\n",
         "/m bob hi there\n"},
        {"a lone CR and an escape sequence",
         {"a\rb\x1B[2J\n"},
         "a\rb\x1B[2J\n",
         "a\\x0Db\\x1B[2J\n"},
        {"a line said in two pieces, then another",
         {"Unhandled event ID 1016", " seen\nnext\n"},
         "Unhandled event ID 1016 seen\nnext\n",
         "Unhandled event ID 1016 seen\nnext\n"},
        {"an empty line", {"\n"}, "\n", "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (bool terminal : {true, false}) {
            FakeServices fakes;
            fakes.console.terminal = terminal;
            Log log(fakes.console, fakes.files, fakes.clock);
            log.set_log_file("bot.log");
            for (const std::string& piece : c.pieces) log.show(piece);
            EXPECT_EQ(fakes.console.output, terminal ? c.on_terminal : c.in_journal)
                << (terminal ? "terminal" : "journal");
            // The journal's lines are the log file's without the date and time.
            if (!terminal) {
                std::string file = fakes.files.files["bot.log"];
                std::string undated;
                for (std::size_t at = 0; at < file.size();) {
                    const std::size_t lf = file.find('\n', at);
                    undated += file.substr(at + 20, lf - at - 20 + 1);
                    at = lf + 1;
                }
                EXPECT_EQ(undated, c.in_journal);
            }
        }
    }
}

TEST(LogConsole, ALogFileThatCannotBeWrittenIsNamedOnceAndEscaped) {
    for (bool terminal : {true, false}) {
        SCOPED_TRACE(terminal ? "terminal" : "journal");
        FakeServices fakes;
        fakes.console.terminal = terminal;
        fakes.files.unappendable.insert("bad\x1B[2J.log");
        Log log(fakes.console, fakes.files, fakes.clock);
        log.set_log_file("bad\x1B[2J.log");
        log.show("one\n");
        log.show("two\n");
        EXPECT_EQ(fakes.console.output,
                  "one\n"
                  "Couldn't write log file bad\\x1B[2J.log; lines go to the console only\n"
                  "two\n");
    }
}

// A console nobody reads (a pipe nobody empties, a terminal paused) takes
// what it can; the rest is lost whole, never glued to the next line, and
// the first text that gets through again says how many lines went missing.
TEST(LogConsole, AConsoleNobodyReadsLosesWholeLinesAndSaysSoLater) {
    struct Step {
        std::optional<std::size_t> room;  // what the console takes of this text
        std::string text;
    };
    struct Case {
        const char* label;
        std::vector<Step> steps;
        std::string shown;
        std::uint64_t missed;
    } cases[] = {
        {"lines lost whole while it is full",
         {{0, "one\n"}, {0, "two\nthree\n"}, {std::nullopt, "four\n"}},
         "The console missed 3 lines\nfour\n",
         3},
        {"a line cut short is ended before the count",
         {{4, "Connected to 127.0.0.1\n"}, {std::nullopt, "next\n"}},
         "Conn\nThe console missed 1 line\nnext\n",
         1},
        {"the rest of a line that lost a part is dropped",
         {{5, "Unhandled event ID 1016"}, {std::nullopt, " seen\nnext\n"}},
         "Unhan\nThe console missed 1 line\nnext\n",
         1},
        {"a count cut short is counted again",
         {{0, "one\n"}, {10, "two\n"}, {std::nullopt, "three\n"}},
         "The consol\nThe console missed 2 lines\nthree\n",
         2},
        {"nothing lost, nothing said",
         {{std::nullopt, "one\n"}, {std::nullopt, "two\n"}},
         "one\ntwo\n",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (bool terminal : {true, false}) {
            SCOPED_TRACE(terminal ? "terminal" : "journal");
            FakeServices fakes;
            fakes.console.terminal = terminal;
            Log log(fakes.console, fakes.files, fakes.clock);
            log.set_log_file("bot.log");
            std::string all;
            for (const Step& step : c.steps) {
                fakes.console.room = step.room;
                log.show(step.text);
                all += step.text;
            }
            EXPECT_EQ(fakes.console.output, c.shown);
            EXPECT_EQ(log.console_lines_missed(), c.missed);
            // The log file misses nothing of it.
            std::string file = fakes.files.files["bot.log"];
            EXPECT_EQ(testing::count_of(file, "\n"), testing::count_of(all, "\n"));
        }
    }
}

}  // namespace
}  // namespace channelbot
