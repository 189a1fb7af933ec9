#pragma once

// Plays a parsed script against a Session and keeps the verdict.

#include <ostream>
#include <string>
#include <vector>

#include "tools/chatsim/script.h"
#include "tools/chatsim/session.h"

namespace channelbot::chatsim {

enum class Verdict { passed, failed, expired, interrupted };

// The process exit status for each verdict (2 is taken by usage and script
// faults, which never get as far as a verdict).
int exit_status(Verdict verdict);

class ScriptRunner {
  public:
    ScriptRunner(Session& session, std::ostream& out);

    // Met checks are only counted, not noted one by one (failures are
    // always reported).
    void set_brief(bool brief) { brief_ = brief; }

    Verdict run(const Script& script);

    int checks() const { return checks_; }
    int failures() const { return failures_; }

  private:
    enum class Flow { next, stop };
    Flow execute(const Step& step);
    Flow do_accept(const Step& step);
    Flow do_noaccept(const Step& step);
    Flow do_login(const Step& step);
    Flow do_expect(const Step& step);
    Flow do_silent(const Step& step);
    Flow do_send(const Step& step, std::string_view bytes);
    // Ends the run at a hard deadline or a stop signal.
    Flow after_wait(const Step& step, WaitOutcome outcome);

    void met(const Step& step, std::string_view detail = {});
    void failed(const Step& step, std::string_view why);
    void failed_with_lines(const Step& step, std::string_view why,
                           const std::vector<BotLine>& seen);
    double step_timeout(const Step& step) const;

    Session& session_;
    std::ostream& out_;
    double default_timeout_ = kDefaultExpectSeconds;
    std::vector<const Step*> forbidden_;
    int checks_ = 0;
    int failures_ = 0;
    Verdict stopped_ = Verdict::passed;  // expired or interrupted once the run is cut short
    bool cut_short_ = false;
    bool brief_ = false;
};

}  // namespace channelbot::chatsim
