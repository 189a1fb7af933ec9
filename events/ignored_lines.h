#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "net/outbox.h"
#include "platform/clock.h"

namespace channelbot {

// The kinds of line a server or a stranger may send over and over that the
// bot ignores, each worth a line of the log.
enum class Ignored {
    nameless,          // a line that should name a user and does not
    unknown_id,        // an event id the protocol does not have
    stray_flags,       // a flag change of a user not in the channel
    stray_leave,       // a leave of a user not in the channel
    whois_unrecorded,  // a whois reply on a user without a record
    whisper,           // a whisper the bot does not listen to
    talk,              // talk the bot does not listen to
};
inline constexpr std::size_t kIgnoredKinds = 7;

// Keeps a flood of ignored lines from filling the log: of each kind, the
// first line of a minute is logged in full and the rest only counted; once
// the minute is over one line says how many more there were ("... 512 more
// whispers ignored in the last minute"). So a hostile server adds a few lines
// a minute to the log, not megabytes a second.
class IgnoredLines {
  public:
    // Whether a line of `kind` seen at `now` (steady clock) is to be logged
    // in full; if not, it is counted. The count of a minute that has ended
    // is written into `out` first.
    [[nodiscard]] bool admit(Ignored kind, Ticks now, Outbox& out);
    // Writes the count of every kind whose minute has ended by `now`.
    void summarise(Outbox& out, Ticks now);
    // Lines counted and not logged since the start.
    std::uint64_t lines_held_back() const { return held_back_; }

  private:
    // Says the count of the window of `kind` if its minute has ended by
    // `now`, and closes it.
    void close_if_over(std::size_t kind, Ticks now, Outbox& out);

    struct Window {
        bool open = false;
        Ticks began = 0;
        std::uint64_t more = 0;
    };
    std::array<Window, kIgnoredKinds> windows_{};
    std::uint64_t held_back_ = 0;
};

}  // namespace channelbot
