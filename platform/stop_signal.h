#pragma once

namespace channelbot {

// A request from outside (SIGTERM, SIGINT) to end the program. It
// only sets a flag: the program stops at its next safe point, once what it
// changed is saved, and ends by the same signal.
class StopSignal {
  public:
    virtual ~StopSignal() = default;
    // The signal that asked for the stop; 0 while none has.
    [[nodiscard]] virtual int received() const = 0;
};

}  // namespace channelbot
