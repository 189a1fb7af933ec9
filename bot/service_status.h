#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace channelbot {

// The longest status line sent. A longer one says nothing more to a
// person, and the service manager gets one small datagram whatever the
// server names the channel.
inline constexpr std::size_t kMaxStatusBytes = 400;

// A configuration read again and refused for its faults: when (the local
// time) and the first fault. It stands until a configuration is applied.
struct RefusedConfiguration {
    CalendarTime at;
    std::string first_fault;
};

// What `systemctl status` shows of a bot in a session, gathered by the bot.
struct ServiceStatusFacts {
    // The last save of database.txt or mail.txt failed.
    bool saves_failing = false;
    std::optional<RefusedConfiguration> refused;
    // The local time now: a refusal of another day is shown with its date.
    CalendarTime now;
    // The channel the server put the bot in on this connection; none while
    // it has put it in none.
    std::optional<std::string> channel;
    bool home_channel = false;
    bool operator_status = false;
    std::size_t members = 0;
    std::size_t records = 0;
    std::size_t botmails = 0;
    // When database.txt was last saved (local time); none before the first.
    std::optional<CalendarTime> database_saved;
    std::string_view version;
};

// The status line: "In Watch Tower with operator status: 12 members, 5000
// records, 3 botmails waiting; database saved 2026-12-12 21:37:00;
// channelbot 1.1.0", after "Not saved: the disk refused it; " while saves
// fail and "Configuration refused at 22:05: config.txt:5: ...; " until a
// configuration is applied; "Connected, in no channel yet: ..." before the
// server names a channel. What the server or config.txt wrote (the channel,
// the fault) is shown as valid UTF-8 with its control bytes escaped, each
// piece and the whole line cut at a character's end.
[[nodiscard]] std::string service_status_text(const ServiceStatusFacts& facts);

// `text` (valid UTF-8, as escape_to_utf8 leaves it) cut to at most
// `max_bytes`, at the end of a character and never inside a \xNN escape,
// "..." marking the cut.
[[nodiscard]] std::string cut_readable(std::string_view text, std::size_t max_bytes);

}  // namespace channelbot
