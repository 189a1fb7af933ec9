#include "events/ban_lines.h"
#include "events/channel_events.h"

namespace channelbot {

void ChannelEvents::on_join(const std::string& name, std::uint32_t flags, const std::string& text) {
    // A line cut short (a NUL byte ends it) can arrive without a name: that
    // is nobody to list, record, greet or ask the server about.
    if (name.empty()) return;
    const int product = product_index(text);
    if (flags_mark_operator(flags)) {
        bot_.log.log_line("Ops holder %s joined using %s\n", name, product_name(product));
    } else {
        bot_.log.log_line("%s joined using %s\n", name, product_name(product));
    }
    ChannelMember* member = list_member(name, flags, product);

    // In a channel that is not ours the bot only watches.
    if (!bot_.channel.in_home_channel()) return;

    // Stays valid to the end: nothing below removes a record. Found, it is
    // at the head already, so that touching it below needs no second walk.
    UserDatabase& users = bot_.users();
    const UserRecord* record = users.find_user_to_front(name);
    const int status = record ? record->status : -1;
    // The bot's own join is listed and kept on record, but never judged: it
    // neither kicks nor bans itself, nor designates itself.
    const bool judged = !bot_.is_bot(name);
    const bool has_ops = bot_.channel.bot_has_ops();

    // The product bar comes first and wins over the meeting, the tag ban
    // and the record's own status.
    const bool barred =
        judged && bot_.bans.product_barred(product) && (!record || status < Regular);
    if (barred) {
        if (has_ops) send_product_ban(bot_.out, name, product);
    } else if (!judged) {
        // Nothing to bar, kick, ban, greet or designate.
    } else if (bot_.meeting.active() && (!record || status < Operator)) {
        if (has_ops) bot_.out.send_line(logged_line(kMeetingKick, name));
    } else if (std::string matched, tag; bot_.bans.match_tagban_for(record, name, &matched, &tag)) {
        if (has_ops) send_tag_ban(bot_.out, name, tag, matched);
    } else if (product != kProductDiabloDemo && record) {
        greet_or_ban(record, name);
        if (has_ops && member) designate_if_outranking(*member, *record, Ties::keep_designated);
    }

    // The reply (on_info) ties the record to the user's account. Chat and
    // demo clients are never asked for.
    if (product != kProductChat && product != kProductDiabloDemo) {
        bot_.out.send_line(query_line("/whois %s\r\n", name));
    }

    if (record) {
        users.touch_user(*record, name, bot_.now());
        // The record takes the letter case the server used, in every copy.
        users.take_letter_case(*record, name);
    } else {
        users.add_new(name, Guest, bot_.now());
        if (!barred) bot_.sender.send_line(LineText(), bot_.config.newcomer_greeting, name, name);
    }
}

}  // namespace channelbot
