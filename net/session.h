#pragma once

#include <optional>
#include <string>

namespace channelbot {

// What the handlers may know of the connection: who the bot is and which
// server it uses. The connection keeps it; everyone else reads it.
struct Session {
    // NAME as configured: what the login sends.
    std::string login_name;
    // The name the server calls the bot by (the name event), at first the
    // login name: how the bot recognises itself among the users.
    std::string own_name;
    // The SERVER entry of the latest connection attempt; none before the first.
    std::optional<std::string> server;
};

}  // namespace channelbot
