// The console the log writes to: a terminal shows each text as it stands;
// anything else (a supervisor's journal, a pipe, a file) gets the lines the
// log file gets, without their date and time.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/log.h"
#include "support/fakes.h"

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

}  // namespace
}  // namespace channelbot
