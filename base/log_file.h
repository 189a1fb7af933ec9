#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/file_system.h"

namespace channelbot {

// The file named by LOGFILE. Every line of it begins with the local date and
// time ("2026-12-12 21:37:00 "), so that the log answers when something
// happened; and it holds plain text lines only: the line end of a server line
// is written as LF alone and every other control byte (the login's 0x03 0x04)
// is shown escaped. The file is opened, appended to and closed again for
// every piece, so that it can be moved away or rotated while the bot runs.
//
// A full disk costs lines, never the form of the file: a line cut short is
// ended before anything else is written, the rest of a line that lost a
// part is dropped rather than glued to another, and the first line that
// reaches the file again is preceded by one that counts the lines missed
// ("The log missed 2,600 lines while the disk was full"; or "while it could
// not be written" when the file could not be opened, a missing folder, say).
class LogFile {
  public:
    LogFile(FileSystem& files, Clock& clock);

    // None: nothing is logged to a file.
    void set_name(std::optional<std::string> name);
    const std::optional<std::string>& name() const { return name_; }

    // Appends `text` as the file shows it; false when there is a file and
    // not all of the text reached it.
    bool append(std::string_view text);
    // Lines that did not reach the file, whole or in part, since the start
    // (those a later line has counted in the file included).
    [[nodiscard]] std::uint64_t lines_missed() const { return lines_missed_; }

    // What the file gets of `text` when `at_line_start` says whether the last
    // piece ended a line; `at_line_start` is updated for the next piece. An
    // empty `stamp` puts nothing before a line: the console under a
    // supervisor, whose journal dates each line itself.
    [[nodiscard]] static std::string as_logged(std::string_view text, std::string_view stamp,
                                               bool& at_line_start);

  private:
    FileSystem& files_;
    Clock& clock_;
    std::optional<std::string> name_;
    // Of the text logged: the next piece begins a line.
    bool at_line_start_ = true;
    // Of the file: what it holds ends with a line end (a write cut short
    // may have left part of a line).
    bool file_at_line_start_ = true;
    // The unfinished line of the text lost some of its bytes; what is left
    // of it is not written.
    bool line_lost_ = false;
    // Lines that did not reach the file, whole or in part, and that no line
    // in the file has counted yet; and whether a lack of space lost any.
    std::uint64_t missed_lines_ = 0;
    bool missed_for_space_ = false;
    std::uint64_t lines_missed_ = 0;
};

}  // namespace channelbot
