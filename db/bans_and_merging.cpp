#include <string>

#include "bot/channel_bot.h"

namespace channelbot {

bool ChannelBot::match_tagban(std::string_view name, std::string* matched, std::string* tag) {
    return bans.match_tagban_for(find_user(name), name, matched, tag);
}

void ChannelBot::greet_or_ban(UserRecord* record, std::string_view present) {
    if (!record || !record->has_main_nick()) return;

    if (record->status == Banned) {
        // Without operator rights a ban would only earn an error; the sweep
        // catches the user once the rights come.
        if (bot_has_ops) BanRules::send_status_ban(*this, present, *record);
        return;
    }

    if (record->status > Banned && record->status <= Master) {
        const std::optional<std::string>& greeting =
            status_greetings[static_cast<std::size_t>(record->status)];
        if (greeting) {
            const bool prefixed = !names_equal(present, record->main_nick);
            if (prefixed) send_logged("[%s] ", present);
            const bool sent = expand_template(
                greeting, record->main_nick,
                prefixed ? LineStart::after_prefix : LineStart::starts_line, present);
            // Once the prefix is out the line is open and must be closed, or
            // the next line sent would be glued onto it.
            if (sent || prefixed) send_logged("\r\n");
        }
    }
    deliver_mail(*record, present);
}

void ChannelBot::merge_users(UserRecord& from, UserRecord& into, std::string_view present) {
    if (&from == &into) return;

    // What decides the greeting below, taken before `from` goes away.
    const int from_status = from.status;
    const std::int32_t from_account = from.account;
    const bool same_main_nick = names_equal(from.main_nick, into.main_nick);
    users.merge_records(from, into);
    const int merged_status = into.status;

    users.touch_user(into, present, now());

    // The same person under the same name and status was greeted when the
    // absorbed record got its account: no second greeting.
    const bool already_greeted =
        merged_status == from_status && from_account != 0 && same_main_nick;
    if (!already_greeted) greet_or_ban(&into, present);

    save_database();
}

}  // namespace channelbot
