#pragma once

#include "db/committer.h"
#include "net/outbox.h"
#include "net/output.h"
#include "net/output_budget.h"

namespace channelbot {

// The end of one turn of the bot: whatever the handlers wrote into the
// outbox since the last turn ended is made lasting by one commit, then sent
// by one flush, in the order written, each line paced. When the disk refuses
// the commit, this is the one place that decides what the turn's lines do:
// bans and kicks go out all the same; a command's answer is followed by
// "Not saved yet"; every other line that tells of a change the disk refused
// goes out marked so in the log.
class Turn {
  public:
    // All outlive the turn.
    Turn(Outbox& out, Committer& committer, Output& output, OutputBudget& budget);

    // `due`: what must be on disk before the first line goes out; a line of
    // the turn that tells of sightings asks for those too.
    Committer::Outcome end(Due due);

  private:
    Outbox& out_;
    Committer& committer_;
    Output& output_;
    OutputBudget& budget_;
    // The edits made when the last turn ended: what this turn changed is
    // what they have come since.
    Committer::Counts began_;
};

}  // namespace channelbot
