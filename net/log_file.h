#pragma once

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
class LogFile {
  public:
    LogFile(FileSystem& files, Clock& clock);

    // None: nothing is logged to a file.
    void set_name(std::optional<std::string> name);
    const std::optional<std::string>& name() const { return name_; }

    // Appends `text` as the file shows it; false when there is a file and it
    // could not be written.
    bool append(std::string_view text);

    // What the file gets of `text` when `at_line_start` says whether the last
    // piece ended a line; `at_line_start` is updated for the next piece.
    [[nodiscard]] static std::string as_logged(std::string_view text, std::string_view stamp,
                                               bool& at_line_start);

  private:
    FileSystem& files_;
    Clock& clock_;
    std::optional<std::string> name_;
    bool at_line_start_ = true;
};

}  // namespace channelbot
