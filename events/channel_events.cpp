#include <cctype>
#include <charconv>

#include "bot/channel_bot.h"

namespace channelbot {

namespace {

constexpr std::string_view kStillAway = "You are still marked as being away.";
constexpr std::string_view kWhoisMark = "is logged on from";
constexpr std::string_view kWhoisAccount = "is logged on from account #";
// A whois reply naming this account never ties it to a record.
constexpr std::int32_t kUnrecordedAccount = 1074922;

// The account number after "account #", read as a signed decimal number
// (leading blanks and a sign allowed); none when no number follows or it
// does not fit.
std::optional<std::int32_t> whois_account(std::string_view after_name) {
    if (after_name.substr(0, kWhoisAccount.size()) != kWhoisAccount) return std::nullopt;
    std::string_view digits = after_name.substr(kWhoisAccount.size());
    while (!digits.empty() && std::isspace(static_cast<unsigned char>(digits.front()))) {
        digits.remove_prefix(1);
    }
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end == digits.data()) return std::nullopt;
    return value;
}

}  // namespace

bool ChannelBot::on_channel(const std::string& name, std::uint32_t flags, const std::string& text) {
    ChatClient::on_channel(name, flags, text);
    log_line("Joined channel: %s\n", current_channel);
    // The server lists everyone afresh after every entry; the rights and the
    // heir belong to the channel left behind.
    clear_members();
    bot_has_ops = false;
    designated_member = nullptr;

    in_home_channel = false;
    for (const std::string& home : home_channels) {
        if (names_equal(home, current_channel)) {
            in_home_channel = true;
            break;
        }
    }
    if (!in_home_channel && home_channel) send_logged("/join %s\r\n", home_channel_name());
    return true;
}

void ChannelBot::on_connection_closed() {
    // The rights belonged to the connection that ended; on the next one the
    // bot has none until the server reports its flags again, so the tick
    // must not kick with them meanwhile, and the heir it named is not
    // binding any more.
    bot_has_ops = false;
    set_designated(nullptr);
}

bool ChannelBot::on_info(const std::string& name, std::uint32_t flags, const std::string& text) {
    ChatClient::on_info(name, flags, text);
    // Repeated after every line while away: not worth a line of the log.
    if (text == kStillAway) return true;
    log_line("INFO: %s\n", text);

    const std::size_t space = text.find(' ');
    if (space == std::string::npos) return true;
    const std::string_view after_name = std::string_view(text).substr(space + 1);
    if (after_name.substr(0, kWhoisMark.size()) != kWhoisMark) return true;

    const std::string user(text.substr(0, space));
    const std::optional<std::int32_t> account = whois_account(after_name);
    // No number, or 0 (which stands for "no account known" in a record):
    // nothing to tie the record to.
    if (!account || *account == 0 || *account == kUnrecordedAccount) return true;

    const auto [record, holder] = users.find_user_and_account(user, *account);
    if (!record) {
        log_line("******** Got a whois reply on %s, who has no entry\n", user);
        return true;
    }
    if (!holder) {
        // The first account seen for this record: the user is welcomed as on
        // a join, unless the name falls under a tag ban.
        if (record->account == 0 && !bans.match_tagban_for(record, user))
            greet_or_ban(record, user);
        record->account = *account;
        save_database();
        return true;
    }
    if (holder == record) return true;

    UserRecord* into = !UserDatabase::records_kept_apart(*record, *holder)
                           ? holder
                           : users.find_merge_partner(*record, *account);
    if (into) {
        merge_users(*record, *into, user);  // `record` is gone from here on
    } else {
        if (record->account == 0) greet_or_ban(record, user);
        // Two records now share the account: neither may absorb the other.
        record->account = *account;
        save_database();
    }

    std::string matched;
    std::string tag;
    if (bot_has_ops && !names_equal(user, own_name) && match_tagban(user, &matched, &tag)) {
        BanRules::send_tag_ban(*this, user, tag, matched);
    }
    return true;
}

bool ChannelBot::on_error(const std::string& name, std::uint32_t flags, const std::string& text) {
    ChatClient::on_error(name, flags, text);
    log_line("ERROR: %s\n", text);
    return true;
}

bool ChannelBot::on_event_1023(const std::string& name, std::uint32_t flags,
                               const std::string& text) {
    ChatClient::on_event_1023(name, flags, text);
    log_line("%s %s\n", name, text);
    return true;
}

bool ChannelBot::on_name(const std::string& name, std::uint32_t flags, const std::string& text) {
    ChatClient::on_name(name, flags, text);
    log_line("NAME: %s\n", own_name);
    if (away_template) {
        send_logged("/away ");
        // The prefix has opened the line: it is closed whatever the expansion did.
        expand_template(away_template, "", LineStart::after_prefix, own_name);
        send_logged(" [ Corvane BoT v1.0 ]  \r\n");
    } else {
        send_logged("/away [ Corvane BoT v 1.0 ] \r\n");
    }
    return true;
}

}  // namespace channelbot
