#pragma once

#include <optional>

namespace channelbot {

// The shutdown command's request to end the program with an exit code once
// the line that asked has been handled.
class ExitRequest {
  public:
    void request(int code) { code_ = code; }
    std::optional<int> requested() const { return code_; }

  private:
    std::optional<int> code_;
};

}  // namespace channelbot
