#pragma once

#include <string_view>

#include "db/user_record.h"
#include "net/line_sink.h"

namespace channelbot {

// The server commands that ban and unban, each sent with its log line, to
// the connection (events) or into a command's answer. The records say who
// is banned and why; these lines are how the channel hears of it.

// "/ban name banner banned on_record: reason".
void send_ban_by(LineSink& out, std::string_view name, std::string_view banner,
                 std::string_view on_record, std::string_view reason);
// The ban a Banned record carries (its banner and reason, or the defaults);
// never of the bot's own name, `own_name`, which a record may still say is
// Banned (a hand-edited file, a merge).
void send_status_ban(LineSink& out, std::string_view own_name, std::string_view name,
                     const UserRecord& record);
void send_product_ban(LineSink& out, std::string_view name, int product);
// "/unban name": lifts a ban of the server's (no log line of its own).
void send_unban(LineSink& out, std::string_view name);
void send_tag_ban(LineSink& out, std::string_view name, std::string_view tag,
                  std::string_view matched);

}  // namespace channelbot
