#pragma once

// How the simulated server of an end-to-end script lets the bot in: the
// one login preamble that every chatsim script starts from.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace channelbot::testing {

// One user in the server's listing of a channel: a 1001 line.
struct Listed {
    std::string name;
    std::string product = "STAR";
    std::uint32_t flags = 0;
};

// When the server gives the bot operator status (a 1009 line for it with
// flags 0002), if at all. Some servers report the flags before listing the
// channel; the bot's own 1001 line then carries them.
enum class BotOps { never, after_listing, before_listing };

// How the server of a chatsim script lets the bot in: login_script() writes
// these steps in this order, each where asked for. Every field has a
// default, so that a caller names only what differs.
struct Login {
    // "accept SECONDS [ADDRESS]" and "login NAME PASSWORD".
    int accept_seconds = 20;
    std::string accept_address = {};
    std::string name = "Bot";
    std::string password = "pw";
    // Patterns the bot may never send from the login on.
    std::vector<std::string> forbid_from_login = {};
    // The server names the bot (2010 NAME); false ends the script at the
    // login, whatever the fields below say.
    bool named = true;
    // Then waits for the bot's /away line, its answer to the naming.
    bool away_awaited = true;
    // Patterns the bot may never send once it is named.
    std::vector<std::string> forbid = {};
    // The channel the server puts the bot in (1007 CHANNEL); none: the bot
    // stays outside any channel.
    std::optional<std::string> channel = "Lobby";
    // The server lists the channel: the bot first, as a CHAT user, then the
    // members. Members imply the listing.
    bool listed = false;
    std::vector<Listed> members = {};
    BotOps ops = BotOps::never;
    // A note for chatsim's report, just before the bot's operator status.
    std::string ops_note = {};
};

// The chatsim script lines of `login`, each ending in LF.
std::string login_script(const Login& login = {});

}  // namespace channelbot::testing
