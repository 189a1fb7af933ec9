#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "base/names.h"

namespace channelbot {

// What a server line reports: one small value per kind of line, each holding
// exactly what its kind carries. Names hold at most kMaxNameLength
// characters, texts at most kMaxTextLength.
namespace event {

// 1001: a user already in the channel the bot entered.
struct User {
    std::string name;
    std::uint32_t flags = 0;
    int product = 0;  // index into the product table
    bool operator==(const User&) const = default;
};
// 1002: a user joined the channel.
struct Join {
    std::string name;
    std::uint32_t flags = 0;
    int product = 0;
    bool operator==(const Join&) const = default;
};
// 1003: a user left the channel.
struct Leave {
    std::string name;
    std::uint32_t flags = 0;
    bool operator==(const Leave&) const = default;
};
// 1004: a user whispered to the bot.
struct Whisper {
    std::string from;
    std::string text;
    bool operator==(const Whisper&) const = default;
};
// 1005: a user said something in the channel.
struct Talk {
    std::string name;
    std::string text;
    bool operator==(const Talk&) const = default;
};
// 1007: the server put the bot into this channel.
struct Channel {
    std::string name;
    bool operator==(const Channel&) const = default;
};
// 1009: a user's flags changed.
struct UserFlags {
    std::string name;
    std::uint32_t flags = 0;
    bool operator==(const UserFlags&) const = default;
};
// 1018: an informational text (a whois reply among them).
struct Info {
    std::string text;
    bool operator==(const Info&) const = default;
};
// 1019: an error text.
struct Error {
    std::string text;
    bool operator==(const Error&) const = default;
};
// 1023: an emote.
struct Emote {
    std::string name;
    std::string text;
    bool operator==(const Emote&) const = default;
};
// 2010: the name the server calls the bot by.
struct Name {
    std::string name;
    bool operator==(const Name&) const = default;
};
// 1006, 1010, 1013, 1014, 1015 and 2000: known to the protocol, of no use
// to the bot.
struct Unused {
    int id = 0;
    bool operator==(const Unused&) const = default;
};
// A line of a kind that names a user, without the name (cut short, or a
// blank where the name belongs): nobody to act on.
struct Nameless {
    int id = 0;
    bool operator==(const Nameless&) const = default;
};
// An id the protocol does not have.
struct Unknown {
    int id = 0;
    bool operator==(const Unknown&) const = default;
};

}  // namespace event

using ServerEvent =
    std::variant<event::User, event::Join, event::Leave, event::Whisper, event::Talk,
                 event::Channel, event::UserFlags, event::Info, event::Error, event::Emote,
                 event::Name, event::Unused, event::Nameless, event::Unknown>;

}  // namespace channelbot
