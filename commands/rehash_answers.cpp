/*
 * Collects the callers of the rehash command and, once the reload has run, sends each the same
 * outcome line. Calls to wait_for come first; answer builds the text once, replies to each caller
 * in that caller's own reply mode, then empties the list for the next reload.
 */
#include "commands/rehash_answers.h"

#include "base/names.h"
#include "net/out_line.h"

namespace channelbot {

namespace {

LineText answer_text(const ReloadOutcome& outcome) {
    LineText text;
    if (outcome.applied) {
        if (outcome.waiting.empty()) return text.add("Configuration reloaded\r\n");
        return text.add("Configuration reloaded; %s %s effect at the next connection\r\n",
                        listed_keys(outcome.waiting),
                        outcome.waiting.size() == 1 ? "takes" : "take");
    }
    text.add("Kept the configuration in use: %s", outcome.first_fault);
    // With three faults the line ends "; and 2 more in the log": only the first fault is quoted
    // and the others are counted.
    if (outcome.faults > 1) text.add("; and %u more in the log", outcome.faults - 1);
    return text.add("\r\n");
}

}  // namespace

void RehashAnswers::wait_for(std::string_view caller, ReplyMode mode) {
    for (const Waiting& w : waiting_) {
        if (names_equal(w.caller, caller)) return;
    }
    waiting_.push_back({std::string(caller), mode});
}

void RehashAnswers::answer(const ReloadOutcome& outcome, Outbox& out) {
    if (waiting_.empty()) return;
    const LineText text = answer_text(outcome);
    for (const Waiting& w : waiting_) Answer(out).reply(w.caller, w.mode, text);
    waiting_.clear();
}

}  // namespace channelbot
