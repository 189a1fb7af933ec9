/*
 * Builds the server's side of a login as script text: accept the connection, expect the
 * credentials, then, for a named login, send the name, the channel, the listing and the operator
 * flag in the order the Login asks for. `forbid` lines set before naming are written right after
 * the login line, the rest only once the name is sent.
 */
#include "support/login_script.h"

#include <cstdio>

namespace channelbot::testing {

std::string login_script(const Login& login) {
    std::string script = "accept " + std::to_string(login.accept_seconds);
    if (!login.accept_address.empty()) script += " " + login.accept_address;
    script += "\nlogin " + login.name + " " + login.password + "\n";
    for (const std::string& pattern : login.forbid_from_login) script += "forbid " + pattern + "\n";
    // An unnamed login ends the script right after the credentials.
    if (!login.named) return script;
    script += "send 2010 NAME " + login.name + "\n";
    if (login.away_awaited) script += "expect /away *\n";
    for (const std::string& pattern : login.forbid) script += "forbid " + pattern + "\n";
    if (login.channel) script += "send 1007 CHANNEL \"" + *login.channel + "\"\n";
    const std::string ops_lines = (login.ops_note.empty() ? "" : "note " + login.ops_note + "\n") +
                                  "send 1009 USER " + login.name + " 0002\n";
    // ops_lines goes either before or after the listing, never both, and only when `ops` asks for
    // it.
    if (login.ops == BotOps::before_listing) script += ops_lines;
    if (login.listed || !login.members.empty()) {
        const auto list = [&script](const std::string& name, std::uint32_t flags,
                                    const std::string& product) {
            char hex[16];
            // Flags go out as four upper-case hex digits: 2 becomes "0002".
            std::snprintf(hex, sizeof hex, "%04X", flags);
            script += "send 1001 USER " + name + " " + hex + " [" + product + "]\n";
        };
        // The bot lists itself first, with flag 2 only when it was made operator before the
        // listing.
        list(login.name, login.ops == BotOps::before_listing ? 2 : 0, "CHAT");
        for (const Listed& m : login.members) list(m.name, m.flags, m.product);
    }
    if (login.ops == BotOps::after_listing) script += ops_lines;
    return script;
}

}  // namespace channelbot::testing
