#pragma once

#include "net/out_line.h"

namespace channelbot {

// Where whole lines go: the connection's output, which sends them now, or
// a command's answer, which holds them until they are priced. Code that
// sends a ban or a kick writes to a sink and need not know which.
class LineSink {
  public:
    virtual ~LineSink() = default;
    // False when the line could not go out.
    virtual bool send_line(OutLine line) = 0;
};

}  // namespace channelbot
