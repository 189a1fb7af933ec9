#pragma once

namespace channelbot {

// Asks for config.txt to be read again while the bot runs. The loop looks
// at it only where no line is half handled.
class ReloadRequests {
  public:
    virtual ~ReloadRequests() = default;
    // True once for each request; several that came before a look count as
    // one.
    [[nodiscard]] virtual bool take_request() = 0;
};

// SIGHUP (what `systemctl reload` and `kill -HUP` send) requests a reload.
// The handler only sets a flag; it is installed with SA_RESTART, so that a
// connect or a receive in progress goes on (the session's wait is cut short
// and just counts as a pass without lines). One object per process.
class SighupReloadRequests : public ReloadRequests {
  public:
    SighupReloadRequests();
    ~SighupReloadRequests() override;
    SighupReloadRequests(const SighupReloadRequests&) = delete;
    SighupReloadRequests& operator=(const SighupReloadRequests&) = delete;

    [[nodiscard]] bool take_request() override;
};

}  // namespace channelbot
