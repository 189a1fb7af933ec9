#include <string>

#include "config/channel_bot.h"

namespace channelbot {

namespace {

// The tag test looks at no more of a name or a tag than a name can hold.
constexpr std::size_t kMaxTagTestLength = kMaxNameLength;

constexpr std::string_view kDefaultBanner = "An operator";
constexpr std::string_view kDefaultBanReason = "You are banned";

std::string upper_copy(std::string_view text) {
    std::string copy(text.substr(0, kMaxTagTestLength));
    upcase_in_place(copy);
    return copy;
}

// The first tag (in the bot's list order) inside `upper_name`, or none.
const std::string* first_tag_in(const std::vector<std::string>& tags,
                                const std::string& upper_name) {
    for (const std::string& tag : tags) {
        if (upper_name.find(upper_copy(tag)) != std::string::npos) return &tag;
    }
    return nullptr;
}

std::string_view or_default(const std::optional<std::string>& value, std::string_view fallback) {
    return value && !value->empty() ? std::string_view(*value) : fallback;
}

}  // namespace

bool ChannelBot::match_tagban(std::string_view name, std::string* matched, std::string* tag) {
    return match_tagban_for(find_user(name), name, matched, tag);
}

bool ChannelBot::match_tagban_for(const UserRecord* record, std::string_view name,
                                  std::string* matched, std::string* tag) {
    auto hit = [&](std::string_view where, const std::string& found) {
        if (matched) *matched = std::string(where);
        if (tag) *tag = found;
        return true;
    };

    if (!record) {
        if (const std::string* found = first_tag_in(tagbans, upper_copy(name))) {
            return hit(name, *found);
        }
        return false;
    }
    // Trusted users keep whatever nick they like.
    if (record->status >= Regular) return false;
    // An older nick with a tag still counts: changing nick does not lift a tag ban.
    for (const NickEntry& nick : record->nicks) {
        if (const std::string* found = first_tag_in(tagbans, upper_copy(nick.name))) {
            return hit(nick.name, *found);
        }
    }
    return false;
}

void ChannelBot::send_status_ban(std::string_view name, const UserRecord& record) {
    // A record of the bot's own name may say Banned (a hand-edited file, a
    // merge); the bot still never bans itself.
    if (names_equal(name, own_name)) return;
    send_logged("/ban %s %s banned %s: %s\r\n", name, or_default(record.banned_by, kDefaultBanner),
                record.main_nick, or_default(record.ban_reason, kDefaultBanReason));
    log_line("****** Banned %s ******\n", name);
}

void ChannelBot::greet_or_ban(UserRecord* record, std::string_view present) {
    if (!record || !record->has_main_nick()) return;

    if (record->status == Banned) {
        // Without operator rights a ban would only earn an error; the sweep
        // catches the user once the rights come.
        if (bot_has_ops) send_status_ban(present, *record);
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
