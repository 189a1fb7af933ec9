#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "config/config.h"
#include "db/user_store.h"
#include "events/channel.h"
#include "events/ignored_lines.h"
#include "events/meeting.h"
#include "net/outbox.h"
#include "net/session.h"
#include "platform/clock.h"

namespace channelbot {

// The duties of the once-a-second tick: the timekick, the rejoin of a bot
// alone without rights, the end of an overlong meeting, the walk back to
// the primary channel, the autopurge and the counts of ignored lines. Keeps its counters for the
// life of the program.
class Ticker {
  public:
    // What the duties work on.
    struct Parts {
        const Session& session;  // the bot's own name
        Outbox& out;             // the turn's lines
        Clock& clock;
        const Config& config;
        UserStore& store;  // the autopurge
        Channel& channel;
        Meeting& meeting;
        IgnoredLines& ignored;  // the counts of ignored lines, said once a minute
    };
    explicit Ticker(Parts parts);
    void on_tick();
    // Ticks counted towards the timekick check, which runs on every 60th.
    std::uint32_t timekick_ticks() const { return timekick_counter_; }

  private:
    void timekick();
    void rejoin();
    void end_meeting();
    void walk_back();
    void autopurge();

    // Whether the back-off of "/rejoin" starts over: someone else is here,
    // the bot holds its rights, or it is in another channel than before.
    bool rejoin_streak_broken();

    Parts parts_;
    std::uint32_t timekick_counter_ = 0;
    std::int32_t rejoin_counter_ = 0;
    // "/rejoin" lines sent since the bot was last found in company, with
    // its rights or in another channel; the time of the latest (steady).
    int rejoins_in_streak_ = 0;
    Ticks last_rejoin_at_ = 0;
    std::string rejoin_channel_;
    std::int32_t return_counter_ = 0;
    std::optional<std::size_t> last_tried_channel_;  // index into the home channels
};

}  // namespace channelbot
