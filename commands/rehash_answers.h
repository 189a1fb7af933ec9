#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "commands/answer.h"
#include "config/reload_outcome.h"
#include "net/outbox.h"

namespace channelbot {

// The callers of the rehash command, waiting for config.txt to be read
// again: that happens where SIGHUP's request is taken, between two passes,
// and only then can they be told how it ended.
class RehashAnswers {
  public:
    // One answer per caller and reload, however often they asked meanwhile:
    // the reload happens once, and a flood of requests must not become a
    // flood of answers that keeps everyone else waiting.
    void wait_for(std::string_view caller, ReplyMode mode);
    // Tells every waiting caller, in the order they first asked, how the
    // reload ended; nobody waits afterwards.
    void answer(const ReloadOutcome& outcome, Outbox& out);

  private:
    struct Waiting {
        std::string caller;
        ReplyMode mode;
    };
    std::vector<Waiting> waiting_;
};

}  // namespace channelbot
