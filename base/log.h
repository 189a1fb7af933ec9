#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/console_lines.h"
#include "base/log_file.h"
#include "base/text_format.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/file_system.h"

namespace channelbot {

// What the console shows and the log file keeps: every line the program
// prints, and the echo of every line it sends to the server. Nothing here
// reaches the server.
class Log {
  public:
    Log(Console& console, FileSystem& files, Clock& clock);

    void set_log_file(std::optional<std::string> name) { file_.set_name(std::move(name)); }
    const std::optional<std::string>& log_file() const { return file_.name(); }
    // Lines the log file missed since the start (LogFile::lines_missed).
    [[nodiscard]] std::uint64_t log_lines_missed() const { return file_.lines_missed(); }

    // A line of the program's text `format`: the control bytes of the
    // arguments are shown escaped, so that a user's name or words cannot
    // drive the terminal of whoever reads them.
    template <class... A>
    void log_line(std::string_view format, const A&... args) {
        show(format_text(format, {FormatArg(args)...}, TextArgs::readable));
    }
    // `text` as it stands: on the console, then in the log file; or to where
    // the lines are diverted.
    void show(std::string_view text);

    // While a handler runs, what it logs belongs to its turn, in the order
    // of the turn's other lines: the lines go to `to` instead, which shows
    // them later through show(). Diverted until undivert().
    void divert(std::function<void(std::string_view)> to) { diverted_ = std::move(to); }
    void undivert() { diverted_ = nullptr; }
    // Lines a console that did not take them (nobody read it) missed since
    // the program started.
    [[nodiscard]] std::uint64_t console_lines_missed() const {
        return console_lines_.lines_missed();
    }

  private:
    // A terminal shows `text` as it stands. Anything else (the journal of a
    // supervisor, a pipe, a file) gets the lines the log file would get,
    // without the date and time: the journal adds its own, and a CR or a
    // control byte there is noise in every tool that reads it.
    void to_console(std::string_view text);

    Console& console_;
    ConsoleLines console_lines_;
    LogFile file_;
    std::function<void(std::string_view)> diverted_;
    bool file_failure_reported_ = false;
    bool console_at_line_start_ = true;
};

}  // namespace channelbot
