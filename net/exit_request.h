#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace channelbot {

// The shutdown command's request to end the program with an exit code. It
// is asked while a line is handled and granted only by the commit of that
// turn, once everything is on disk: a bot that ended with changes the disk
// refused would lose them.
class ExitRequest {
  public:
    struct Asked {
        int code = 0;
        std::string by;  // who asked, for the log
    };
    void ask(int code, std::string_view by) { asked_ = Asked{code, std::string(by)}; }
    const std::optional<Asked>& asked() const { return asked_; }
    // Everything is on disk: the program ends with the asked code.
    void grant() {
        if (asked_) code_ = asked_->code;
        asked_.reset();
    }
    // The disk refused: the program runs on.
    void withdraw() { asked_.reset(); }

    // The code to end with, once granted.
    std::optional<int> requested() const { return code_; }
    // An exit the program's own driver makes (a test's end of the session).
    void request(int code) { code_ = code; }

  private:
    std::optional<Asked> asked_;
    std::optional<int> code_;
};

}  // namespace channelbot
