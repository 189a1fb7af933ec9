#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/names.h"

namespace channelbot {

// What a server line reports, by its event id.
enum class EventKind {
    user,        // 1001: a user already in the channel the bot entered; product in brackets
    join,        // 1002: a user joined the channel; product in brackets
    leave,       // 1003: a user left the channel
    whisper,     // 1004: a user whispered a text to the bot
    talk,        // 1005: a user said a text in the channel
    channel,     // 1007: the bot is now in the channel the text names
    user_flags,  // 1009: a user's flags changed
    info,        // 1018: an informational text from the server
    error,       // 1019: an error text from the server
    emote,       // 1023: shown as name and text
    name,        // 2010: the bot's own name, as the server assigned it
    // 1006, 1010, 1013, 1014, 1015 and 2000: known to the protocol, of no
    // use to the bot.
    unused,
    // An event that names a user, without the name (a line cut short, or a
    // blank where the name belongs): nobody to act on.
    nameless,
    // An id the protocol does not have.
    unknown,
};

// One server line, parsed. Missing parts stay empty or 0.
struct ServerEvent {
    EventKind kind = EventKind::unknown;
    int id = 0;
    std::string name;  // at most kMaxNameLength
    std::uint32_t flags = 0;
    std::string text;  // at most kMaxTextLength
};

}  // namespace channelbot
