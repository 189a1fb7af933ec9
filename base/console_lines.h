#pragma once

#include <cstdint>
#include <string_view>

#include "platform/console.h"

namespace channelbot {

// Whole lines to a console that nobody may be reading. The console never
// waits and takes what it can; whatever it leaves is lost whole, never half
// a line: the rest of a line it cut is dropped rather than glued to the
// next, the cut line is ended before anything else is written, and the
// first text that reaches the console again is preceded by a line that
// counts what it missed ("The console missed 12 lines"), as the log file
// does after a full disk.
class ConsoleLines {
  public:
    // `console` outlives this object.
    explicit ConsoleLines(Console& console) : console_(console) {}

    void write(std::string_view text);

    // Lines the console missed since the program started.
    [[nodiscard]] std::uint64_t lines_missed() const { return missed_total_; }

  private:
    Console& console_;
    // Lines missed that no notice on the console has counted yet.
    std::uint64_t missed_untold_ = 0;
    std::uint64_t missed_total_ = 0;
    // The last text given lost the end of its unfinished line: the rest of
    // that line is dropped too.
    bool line_lost_ = false;
    // What the console shows ends with a line end.
    bool at_line_start_ = true;
};

}  // namespace channelbot
