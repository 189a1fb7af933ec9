#include "events/channel_events.h"

#include <cctype>
#include <charconv>

#include "events/ban_lines.h"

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

void ChannelEvents::on_channel(const event::Channel& e) {
    const bool home = bot_.channel.entered(e.name);
    bot_.out.note("Joined channel: %s\n", bot_.channel.current_name());
    if (!home && bot_.channel.primary_index()) {
        bot_.out.send(kJoinCommand, bot_.channel.home_channel_name());
    }
}

void ChannelEvents::on_connection_closed() {
    // On the next connection the bot has no rights until the server reports
    // its flags again, so the tick must not kick with them meanwhile; nor is
    // it in any channel until the server names one.
    bot_.channel.bot_lost_ops();
    bot_.channel.connection_closed();
}

void ChannelEvents::on_info(const event::Info& e) {
    const std::string& text = e.text;
    // Repeated after every line while away: not worth a line of the log.
    if (text == kStillAway) return;
    bot_.out.note("INFO: %s\n", text);

    const std::size_t space = text.find(' ');
    if (space == std::string::npos) return;
    const std::string_view after_name = std::string_view(text).substr(space + 1);
    if (after_name.substr(0, kWhoisMark.size()) != kWhoisMark) return;

    const std::string user(text.substr(0, space));
    const std::optional<std::int32_t> account = whois_account(after_name);
    // No number, or 0 (which stands for "no account known" in a record):
    // nothing to tie the record to.
    if (!account || *account == 0 || *account == kUnrecordedAccount) return;

    UserDatabase& users = bot_.users();
    const auto [record, holder] = users.find_user_and_account(user, *account);
    if (!record) {
        if (bot_.ignored.admit(Ignored::whois_unrecorded, bot_.steady_now(), bot_.out)) {
            bot_.out.note("******** Got a whois reply on %s, who has no entry\n", user);
        }
        return;
    }
    // A rejoin soon after needs no new question.
    bot_.whois_replies.remember(user, *account, bot_.steady_now());
    // The greeting a first account brings is said on the user's account, as
    // what their join made the bot say is.
    const JoinCharge charge = open_charge(record, user);
    if (!holder) {
        // The first account seen for this record: the user is welcomed as on
        // a join, unless the name falls under a tag ban.
        // The account is stored before the greeting can tell of it.
        const bool greet = record->account == 0 && !bot_.bans.match_tagban_for(record, user);
        users.set_account(*record, *account);
        if (greet) greet_or_ban(record, user, charge);
        close_charge(charge, user);
        return;
    }
    if (holder == record) return;

    const UserRecord* into = !UserDatabase::records_kept_apart(*record, *holder)
                                 ? holder
                                 : users.find_merge_partner(*record, *account);
    if (into) {
        merge_users(*record, *into, user, charge);  // `record` is gone from here on
    } else {
        const bool greet = record->account == 0;
        // Two records now share the account: neither may absorb the other.
        users.set_account(*record, *account);
        if (greet) greet_or_ban(record, user, charge);
    }

    std::string matched;
    std::string tag;
    if (bot_.channel.bot_has_ops() && !bot_.is_bot(user) && match_tagban(user, &matched, &tag)) {
        send_tag_ban(bot_.out, user, tag, matched);
    }
    close_charge(charge, user);
}

void ChannelEvents::on_error(const event::Error& e) { bot_.out.note("ERROR: %s\n", e.text); }

void ChannelEvents::on_emote(const event::Emote& e) { bot_.out.note("%s %s\n", e.name, e.text); }

void ChannelEvents::on_name() {
    const std::string& own_name = bot_.session.own_name;
    bot_.out.note("NAME: %s\n", own_name);
    if (bot_.config.away_template) {
        bot_.sender.send_line(bot_.out, LineText().add("/away "), bot_.config.away_template, "",
                              own_name, " [ Corvane BoT v1.0 ]  ", LineRole::tells_nothing);
    } else {
        bot_.out.send("/away [ Corvane BoT v 1.0 ] \r\n");
    }
}

void ChannelEvents::on_nameless(const event::Nameless& e) {
    if (bot_.ignored.admit(Ignored::nameless, bot_.steady_now(), bot_.out)) {
        bot_.out.note("Ignored a %d line without a user name\n", e.id);
    }
}

void ChannelEvents::on_unknown(const event::Unknown& e) {
    if (bot_.ignored.admit(Ignored::unknown_id, bot_.steady_now(), bot_.out)) {
        bot_.out.note("Unhandled event ID %d\n", e.id);
    }
}

}  // namespace channelbot
