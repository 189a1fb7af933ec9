#pragma once

#include <cstdint>
#include <optional>

#include "events/bot_parts.h"

namespace channelbot {

// The duties of the once-a-second tick: the timekick, the rejoin of a bot
// alone without rights, the end of an overlong meeting, the walk back to
// the primary channel and the autopurge. Keeps its counters for the life of
// the program.
class Ticker {
  public:
    explicit Ticker(BotParts parts);
    void on_tick();
    // Ticks counted towards the timekick check, which runs on every 60th.
    std::uint32_t timekick_ticks() const { return timekick_counter_; }

  private:
    void timekick();
    void rejoin();
    void end_meeting();
    void walk_back();
    void autopurge();

    BotParts bot_;
    std::uint32_t timekick_counter_ = 0;
    std::int32_t rejoin_counter_ = 0;
    std::int32_t return_counter_ = 0;
    std::optional<std::size_t> last_tried_channel_;  // index into the home channels
};

}  // namespace channelbot
