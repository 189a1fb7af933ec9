#include "bot/turn.h"

#include <utility>

#include "net/pacing.h"

namespace channelbot {

Turn::Turn(Outbox& out, Committer& committer, Output& output, OutputBudget& budget)
    : out_(out), committer_(committer), output_(output), budget_(budget) {}

Committer::Outcome Turn::end(Due due) {
    Outbox::Taken turn = out_.take();
    if (turn.tells_sightings && due == Due::at_turn_end) due = Due::everything;
    const Committer::Outcome outcome = committer_.commit(due);

    // What this turn changed that its file still lacks: the lines that may
    // tell of it say so in the log.
    const Committer::Counts now = committer_.counts();
    const bool unsaved = (outcome.records_behind &&
                          now.records_beyond_sightings != began_.records_beyond_sightings) ||
                         (outcome.mail_behind && now.mail != began_.mail);
    began_ = now;

    std::size_t next_conditional = 0;
    // The notices due before entry `at`: each said only when a store it names
    // was left behind, and paid for by whoever it is said to.
    const auto say_notices_before = [&](std::size_t at) {
        for (; next_conditional < turn.conditional.size() &&
               turn.conditional[next_conditional].before <= at;
             ++next_conditional) {
            Outbox::IfUnsaved& notice = turn.conditional[next_conditional];
            const bool due_now = (notice.stores.records && outcome.records_behind) ||
                                 (notice.stores.mail && outcome.mail_behind);
            if (!due_now) continue;
            if (notice.payer) {
                budget_.settle(notice.payer->holder, notice.payer->at, pause_after(notice.line),
                               false);
            }
            output_.send_line(notice.line);
        }
    };
    for (std::size_t i = 0; i < turn.entries.size(); ++i) {
        say_notices_before(i);
        Outbox::Entry& entry = turn.entries[i];
        if (unsaved && (entry.role == LineRole::tells || entry.role == LineRole::enforces)) {
            entry.line.mark_not_saved();
        }
        output_.send_line(entry.line);
    }
    say_notices_before(turn.entries.size());
    return outcome;
}

}  // namespace channelbot
