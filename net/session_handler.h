#pragma once

#include "net/server_event.h"

namespace channelbot {

// What the connection's session loop hands on: the events of the lines it
// reads, and the moments between them. The connection knows nothing of
// channels, users or commands; its owner does.
class SessionHandler {
  public:
    virtual ~SessionHandler() = default;
    // One parsed line, `unknown` and `unused` ones included.
    virtual void on_event(const ServerEvent& event) = 0;
    // A receive brought bytes: the server has shown that the connection
    // carried whatever was sent before it.
    virtual void on_received() = 0;
    // About once a second of the monotonic clock, however many lines or
    // signals woke the loop meanwhile.
    virtual void on_tick() = 0;
    // The lines of one receive and the tick after them have been handled (or
    // the session ends midway): the latest moment to make lasting what they
    // changed.
    virtual void on_pass_end() = 0;
    // Between two passes, with no line half handled.
    virtual void between_passes() = 0;
};

}  // namespace channelbot
