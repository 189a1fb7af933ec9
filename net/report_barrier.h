#pragma once

#include "net/out_line.h"

namespace channelbot {

// What must be lasting before a line that may report it reaches anyone.
// Output runs every barrier it was given before each such line, so that no
// sender, event or command, can forget the save.
class ReportBarrier {
  public:
    virtual ~ReportBarrier() = default;
    // Makes lasting what a line that `reports` it may tell of; may log,
    // must not send.
    virtual void save_before_report(Reports reports) = 0;
};

}  // namespace channelbot
