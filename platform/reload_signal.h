#pragma once

#include <utility>

namespace channelbot {

// Who asked for config.txt to be read again since the last look.
struct ReloadAsked {
    bool by_signal = false;   // SIGHUP
    bool by_command = false;  // the rehash command
    explicit operator bool() const { return by_signal || by_command; }
};

// The one request to read config.txt again while the bot runs, whoever
// makes it: the loop looks at it only where no line is half handled, and
// reads the file once however many asked meanwhile.
class ReloadRequests {
  public:
    virtual ~ReloadRequests() = default;
    // The rehash command asks.
    void request() { asked_by_command_ = true; }
    // Who asked since the last look; the request is then cleared.
    [[nodiscard]] ReloadAsked take_request() {
        return {take_signal(), std::exchange(asked_by_command_, false)};
    }

  protected:
    // A request by signal since the last look, cleared by looking.
    virtual bool take_signal() { return false; }

  private:
    bool asked_by_command_ = false;
};

// SIGHUP (what `systemctl reload` and `kill -HUP` send) requests a reload.
// The handler only sets a flag; it is installed with SA_RESTART, so that a
// connect or a receive in progress goes on (the session's wait is cut short
// and just ends a pass early). One object per process.
class SighupReloadRequests : public ReloadRequests {
  public:
    SighupReloadRequests();
    ~SighupReloadRequests() override;
    SighupReloadRequests(const SighupReloadRequests&) = delete;
    SighupReloadRequests& operator=(const SighupReloadRequests&) = delete;

  protected:
    bool take_signal() override;
};

}  // namespace channelbot
