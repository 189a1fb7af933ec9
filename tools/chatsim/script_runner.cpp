/*
 * Runs a parsed script against a live Session, one step at a time, and turns the checks into a
 * verdict. run calls execute for each step, which hands it to a do_ helper or handles it inline.
 * Every wait passes through after_wait, which ends the whole run at the run's time-out or on a
 * stop signal. Each expectation met or failed adds to the check counters; failures are printed at
 * once and the run goes on. forbid steps collect in forbidden_, where the line observer set up by
 * the constructor tests later bot lines against them.
 */
#include "tools/chatsim/script_runner.h"

#include <cstdio>

#include "tools/chatsim/text_escape.h"

namespace channelbot::chatsim {

namespace {

// A failed expectation lists what the bot sent meanwhile; a chatty bot
// should not bury the verdict.
constexpr std::size_t kMaxLinesShown = 40;

// %g keeps short values short: 30 gives "30 s" and 0.5 gives "0.5 s".
std::string seconds_text(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", seconds);
    return text;
}

}  // namespace

int exit_status(Verdict verdict) {
    switch (verdict) {
        case Verdict::passed:
            return 0;
        case Verdict::failed:
            return 1;
        case Verdict::expired:
            return 3;
        case Verdict::interrupted:
            return 4;
    }
    // Reached only for a value outside the enumeration, which then counts as a failure.
    return 1;
}

ScriptRunner::ScriptRunner(Session& session, std::ostream& out) : session_(session), out_(out) {
    // Each reported bot line is tested against every forbid step registered so far; the stored
    // pointers refer to steps of the script being run, so that script must stay alive while the
    // session can report lines.
    session_.set_line_observer([this](const BotLine& line) {
        for (const Step* step : forbidden_) {
            if (step->pattern->matches(line.text)) {
                failed(*step, "the bot sent a forbidden line: " + printable(line.text));
            }
        }
    });
}

double ScriptRunner::step_timeout(const Step& step) const {
    // A per-line "/SECONDS" wins; otherwise the value from the last timeout step applies.
    return step.seconds ? *step.seconds : default_timeout_;
}

void ScriptRunner::met(const Step& step, std::string_view detail) {
    ++checks_;
    // --brief only silences the note; the check is still counted, so the final totals do not
    // change.
    if (brief_) return;
    std::string text = "line " + std::to_string(step.line_number) + " ok: " + step.source;
    if (!detail.empty()) text += " (" + std::string(detail) + ")";
    session_.note(text);
}

// Printed even with --brief and flushed at once, so it appears next to the echoed traffic that
// caused it; the run itself continues.
void ScriptRunner::failed(const Step& step, std::string_view why) {
    ++checks_;
    ++failures_;
    out_ << "chatsim: line " << step.line_number << ": " << step.source << ": FAILED: " << why
         << '\n';
    out_.flush();
}

void ScriptRunner::failed_with_lines(const Step& step, std::string_view why,
                                     const std::vector<BotLine>& seen) {
    failed(step, why);
    if (seen.empty()) {
        out_ << "chatsim:   the bot sent no line meanwhile\n";
    } else {
        out_ << "chatsim:   the bot sent meanwhile:\n";
        std::size_t first = seen.size() > kMaxLinesShown ? seen.size() - kMaxLinesShown : 0;
        if (first > 0) out_ << "chatsim:     (" << first << " earlier lines left out)\n";
        for (std::size_t i = first; i < seen.size(); ++i) {
            out_ << "chatsim:     >> " << printable(seen[i].text) << '\n';
        }
    }
    out_.flush();
}

// Expiry and interruption record the verdict and stop the run; any other outcome returns next so
// the caller can judge it.
ScriptRunner::Flow ScriptRunner::after_wait(const Step& step, WaitOutcome outcome) {
    if (outcome == WaitOutcome::expired) {
        out_ << "chatsim: line " << step.line_number << ": " << step.source
             << ": the run's time-out was reached\n";
        stopped_ = Verdict::expired;
        cut_short_ = true;
        return Flow::stop;
    }
    if (outcome == WaitOutcome::interrupted) {
        out_ << "chatsim: line " << step.line_number << ": " << step.source
             << ": stopped by a signal\n";
        stopped_ = Verdict::interrupted;
        cut_short_ = true;
        return Flow::stop;
    }
    return Flow::next;
}

// An end step also breaks this loop but leaves cut_short_ false, so its verdict comes from the
// failure count.
Verdict ScriptRunner::run(const Script& script) {
    for (const Step& step : script.steps) {
        if (execute(step) == Flow::stop) break;
    }
    session_.close_connection();
    out_.flush();
    // A stop outranks failures: the verdict is expired or interrupted even if checks had already
    // failed.
    if (cut_short_) {
        out_ << "chatsim: STOPPED: " << checks_ - failures_ << " of " << checks_
             << " checks met before the stop\n";
        out_.flush();
        return stopped_;
    }
    if (failures_ > 0) {
        out_ << "chatsim: FAILED: " << failures_ << " of " << checks_ << " checks failed\n";
        out_.flush();
        return Verdict::failed;
    }
    out_ << "chatsim: PASSED: " << checks_ << " checks met\n";
    out_.flush();
    return Verdict::passed;
}

ScriptRunner::Flow ScriptRunner::execute(const Step& step) {
    switch (step.op) {
        case Op::accept:
            return do_accept(step);
        case Op::noaccept:
            return do_noaccept(step);
        case Op::login:
            return do_login(step);
        case Op::send:
            // Only send adds CR LF; raw and replay bytes go out exactly as stored.
            return do_send(step, step.bytes + "\r\n");
        case Op::raw:
        case Op::replay:
            return do_send(step, step.bytes);
        case Op::expect:
            return do_expect(step);
        case Op::forbid:
            // Lines already in but not yet looked at by the script count as
            // sent after this point: what is checked must not depend on how
            // the bot's bytes were split into packets.
            for (const BotLine& line : session_.queued_lines()) {
                if (step.pattern->matches(line.text)) {
                    failed(step, "the bot sent a forbidden line: " + printable(line.text));
                }
            }
            // From here on the constructor's observer tests each new line against this step until
            // the run ends.
            forbidden_.push_back(&step);
            return Flow::next;
        case Op::pause:
            return after_wait(step,
                              session_.serve_until(deadline_after(step.millis / 1000.0), false));
        case Op::close:
            session_.close_connection();
            return Flow::next;
        case Op::silent:
            return do_silent(step);
        case Op::timeout:
            default_timeout_ = *step.seconds;
            return Flow::next;
        case Op::note:
            session_.note(step.bytes);
            return Flow::next;
        case Op::end:
            return Flow::stop;
    }
    return Flow::next;
}

ScriptRunner::Flow ScriptRunner::do_accept(const Step& step) {
    WaitOutcome outcome = WaitOutcome::timed_out;
    auto accepted = session_.accept_connection(deadline_after(*step.seconds), outcome);
    if (!accepted) {
        if (after_wait(step, outcome) == Flow::stop) return Flow::stop;
        failed(step, "no connection within " + seconds_text(*step.seconds));
        return Flow::next;
    }
    // The address is compared as text with the listening address the connection came in on; on a
    // mismatch the step fails, but the connection is not closed.
    if (!step.address.empty() && accepted->local_address != step.address) {
        failed(step,
               "the bot connected to " + accepted->local_address + ", not to " + step.address);
        return Flow::next;
    }
    met(step);
    return Flow::next;
}

ScriptRunner::Flow ScriptRunner::do_noaccept(const Step& step) {
    WaitOutcome outcome = WaitOutcome::timed_out;
    auto accepted = session_.accept_connection(deadline_after(*step.seconds), outcome);
    // Any connection in the window fails the step; only a quiet window without a stop counts as
    // met.
    if (accepted) {
        failed(step, "the bot connected (from " + accepted->peer + ")");
        return Flow::next;
    }
    if (after_wait(step, outcome) == Flow::stop) return Flow::stop;
    met(step);
    return Flow::next;
}

ScriptRunner::Flow ScriptRunner::do_login(const Step& step) {
    double timeout = step_timeout(step);
    Deadline deadline = deadline_after(timeout);
    std::vector<BotLine> got;
    // One deadline covers both lines, and each line is taken off the queue, so a later expect will
    // not see them.
    while (got.size() < 2) {
        WaitOutcome outcome = session_.wait_for_line(deadline);
        if (after_wait(step, outcome) == Flow::stop) return Flow::stop;
        if (outcome != WaitOutcome::line) break;
        got.push_back(*session_.take_line());
    }
    if (got.size() < 2) {
        std::vector<BotLine> shown = got;
        // Never put a password on the output, whatever the bot sent.
        if (shown.size() > 1) shown.resize(1);
        failed_with_lines(step,
                          session_.connected()
                              ? "no complete login within " + seconds_text(timeout)
                              : "the connection ended before the login was complete",
                          shown);
        return Flow::next;
    }
    const std::string expected_name_line = std::string("\x03\x04") + step.name;
    // Index 1 is the first line on this connection, so a login that follows anything else the bot
    // sent fails here.
    if (got[0].index != 1) {
        failed(step, "the login is not the first thing the bot sent on this connection");
        return Flow::next;
    }
    if (got[0].text != expected_name_line || got[0].line_end != "\r\n") {
        failed(step, "first line is " + printable(got[0].text + std::string(got[0].line_end)) +
                         ", expected " + printable(expected_name_line + "\r\n"));
        return Flow::next;
    }
    // Only the length and the line ending of the second line appear in the message, never its
    // text.
    if (got[1].text != step.password || got[1].line_end != "\r\n") {
        failed(step,
               "second line is not the password followed by CR LF (got " +
                   std::to_string(got[1].text.size()) + " bytes ending in " +
                   (got[1].line_end.empty() ? std::string("nothing") : printable(got[1].line_end)) +
                   ")");
        return Flow::next;
    }
    met(step);
    return Flow::next;
}

ScriptRunner::Flow ScriptRunner::do_expect(const Step& step) {
    double timeout = step_timeout(step);
    Deadline deadline = deadline_after(timeout);
    std::vector<BotLine> seen;
    for (;;) {
        // The deadline is fixed before the loop, so skipped lines do not extend it. Lines that do
        // not match are consumed and kept only for the failure report.
        WaitOutcome outcome = session_.wait_for_line(deadline);
        if (after_wait(step, outcome) == Flow::stop) return Flow::stop;
        if (outcome == WaitOutcome::line) {
            BotLine line = *session_.take_line();
            if (step.pattern->matches(line.text)) {
                met(step);
                return Flow::next;
            }
            seen.push_back(std::move(line));
            continue;
        }
        // Besides a line, the outcomes left here end the wait: closed is reported as the
        // connection ending, anything else as the time-out.
        failed_with_lines(step,
                          outcome == WaitOutcome::closed
                              ? std::string("the connection ended first")
                              : "not sent within " + seconds_text(timeout),
                          seen);
        return Flow::next;
    }
}

ScriptRunner::Flow ScriptRunner::do_silent(const Step& step) {
    auto started = SteadyClock::now();
    WaitOutcome outcome = session_.serve_until(deadline_after(*step.seconds), true);
    if (after_wait(step, outcome) == Flow::stop) return Flow::stop;
    double took = std::chrono::duration<double>(SteadyClock::now() - started).count();
    char when[64];
    // One decimal: a hang-up after 4.27 s reads "the bot hung up after 4.3 s".
    std::snprintf(when, sizeof when, "%.1f", took);
    bool hung_up = outcome == WaitOutcome::closed;
    std::string what = hung_up ? "the bot hung up after " + std::string(when) + " s"
                               : "the bot stayed connected for " + seconds_text(*step.seconds);
    switch (step.demand) {
        case SilentDemand::none:
            // Without a demand the outcome is only noted and counts as no check.
            session_.note(what);
            break;
        case SilentDemand::hangup:
            if (hung_up) {
                met(step, what);
            } else {
                failed(step, what);
            }
            break;
        case SilentDemand::stay:
            if (hung_up) {
                failed(step, what);
            } else {
                met(step, what);
            }
            break;
    }
    return Flow::next;
}

ScriptRunner::Flow ScriptRunner::do_send(const Step& step, std::string_view bytes) {
    // A missing connection or a failed send fails the step, but the run continues.
    if (!session_.connected()) {
        failed(step, "no connection to send on");
        return Flow::next;
    }
    if (!session_.send_bytes(bytes)) failed(step, "the send failed");
    return Flow::next;
}

}  // namespace channelbot::chatsim
