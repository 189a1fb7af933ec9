/*
 * Says the span from a given time to the bot's now, and names a caller by their record's main
 * nick, else as given.
 */
#include "commands/command_context.h"

#include "db/templates.h"

namespace channelbot {

void CommandContext::send_span(Ticks t) { send("%s", span_between(t, bot.now())); }

std::string CommandContext::banner_name(std::string_view caller) {
    if (const UserRecord* r = users().find_user(caller)) return std::string(r->main_nick());
    return std::string(caller);
}

}  // namespace channelbot
