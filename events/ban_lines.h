#pragma once

#include <string_view>

#include "db/user_record.h"
#include "net/outbox.h"

namespace channelbot {

// The server commands that ban and unban, each written with its log line
// into the turn's outbox: by an event's handler or a command. The records say
// who is banned and why; these lines are how the channel hears of it.

// "/ban name banner banned on_record: reason".
void send_ban_by(Outbox& out, std::string_view name, std::string_view banner,
                 std::string_view on_record, std::string_view reason);
// The ban a Banned record carries (its banner and reason, or the defaults);
// never of the bot's own name, `own_name`, which a record may still say is
// Banned (a hand-edited file, a merge).
void send_status_ban(Outbox& out, std::string_view own_name, std::string_view name,
                     const UserRecord& record);
void send_product_ban(Outbox& out, std::string_view name, int product);
// "/unban name": lifts a ban of the server's (no log line of its own).
void send_unban(Outbox& out, std::string_view name);
void send_tag_ban(Outbox& out, std::string_view name, std::string_view tag,
                  std::string_view matched);

}  // namespace channelbot
