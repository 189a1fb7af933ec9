#include "bot/channel_bot.h"

namespace channelbot {

bool ChannelBot::on_join(const std::string& name, std::uint32_t flags, const std::string& text) {
    ChatClient::on_join(name, flags, text);
    // A line cut short (a NUL byte ends it) can arrive without a name: that
    // is nobody to list, record, greet or ask the server about.
    if (name.empty()) return true;
    const int product = product_index(text);
    if (flags_mark_operator(flags)) {
        log_line("Ops holder %s joined using %s\n", name, product_name(product));
    } else {
        log_line("%s joined using %s\n", name, product_name(product));
    }
    ChannelMember& member = add_member(name, flags, product);

    // In a channel that is not ours the bot only watches.
    if (!in_home_channel) return true;

    // Stays valid to the end: nothing below removes a record. Found, it is
    // at the head already, so that touching it below needs no second walk.
    UserRecord* record = users.find_user_to_front(name);
    const int status = record ? record->status : -1;
    // The bot's own join is listed and kept on record, but never judged: it
    // neither kicks nor bans itself, nor designates itself.
    const bool judged = !names_equal(name, own_name);

    // The product bar comes first and wins over the meeting, the tag ban
    // and the record's own status.
    const bool barred = judged && bans.product_barred(product) && (!record || status < Regular);
    if (barred) {
        if (bot_has_ops) {
            BanRules::send_product_ban(*this, name, product);
        }
    } else if (!judged) {
        // Nothing to bar, kick, ban, greet or designate.
    } else if (meeting_active && (!record || status < Operator)) {
        if (bot_has_ops) send_logged("/kick %s A private meeting is in progress\r\n", name);
    } else if (std::string matched, tag; bans.match_tagban_for(record, name, &matched, &tag)) {
        if (bot_has_ops) BanRules::send_tag_ban(*this, name, tag, matched);
    } else if (product != kProductDiabloDemo && record) {
        greet_or_ban(record, name);
        if (bot_has_ops) designate_if_outranking(member, *record, Ties::keep_designated);
    }

    // The reply (on_info) ties the record to the user's account. Chat and
    // demo clients are never asked for.
    if (product != kProductChat && product != kProductDiabloDemo) {
        send_logged("/whois %s\r\n", name);
    }

    if (record) {
        users.touch_user(*record, name, now());
        // The record takes the letter case the server used, in every copy.
        users.take_letter_case(*record, name);
    } else {
        users.add_new(name, Guest, now());
        if (!barred && expand_template(newcomer_greeting, name, LineStart::starts_line, name)) {
            send_logged("\r\n");
        }
    }
    save_database();
    return true;
}

}  // namespace channelbot
