#include "events/ban_lines.h"
#include "events/channel_events.h"

namespace channelbot {

void ChannelEvents::on_join(const event::Join& e) {
    const std::string& name = e.name;
    const int product = e.product;
    if (flags_mark_operator(e.flags)) {
        bot_.out.note("Ops holder %s joined using %s\n", name, product_name(product));
    } else {
        bot_.out.note("%s joined using %s\n", name, product_name(product));
    }
    ChannelMember* member = list_member(name, e.flags, product);

    // In a channel that is not ours the bot only watches.
    if (!bot_.channel.in_home_channel()) return;

    // Stays valid to the end: nothing below removes a record.
    UserDatabase& users = bot_.users();
    const UserRecord* record = users.find_user(name);
    const int status = record ? record->status : -1;
    // The bot's own join is listed and kept on record, but never judged: it
    // neither kicks nor bans itself, nor designates itself.
    const bool judged = !bot_.is_bot(name);
    const bool has_ops = bot_.channel.bot_has_ops();
    // What the join makes the bot say is paid for by the joiner, as their
    // commands' answers are: leaving and joining again and again must not
    // hold the bot's output. Bans and kicks go out whatever it costs.
    const JoinCharge charge = judged ? open_charge(record, name) : JoinCharge{};

    // The product bar comes first and wins over the meeting, the tag ban
    // and the record's own status.
    const bool barred =
        judged && bot_.bans.product_barred(product) && (!record || status < Regular);
    if (barred) {
        if (has_ops) send_product_ban(bot_.out, name, product);
    } else if (!judged) {
        // Nothing to bar, kick, ban, greet or designate.
    } else if (bot_.meeting.active() && (!record || status < Operator)) {
        if (has_ops) bot_.out.enforce(kMeetingKick, name);
    } else if (std::string matched, tag; bot_.bans.match_tagban_for(record, name, &matched, &tag)) {
        if (has_ops) send_tag_ban(bot_.out, name, tag, matched);
    } else if (product != kProductDiabloDemo && record) {
        greet_or_ban(record, name, charge);
        if (has_ops && member) designate_if_outranking(*member, *record, Ties::keep_designated);
    }

    // The reply (on_info) ties the record to the user's account. Chat and
    // demo clients are never asked for, nor a user who rejoins soon after
    // the server told which account they use.
    const bool asked_lately =
        record && bot_.whois_replies.answered_recently(name, record->account, bot_.steady_now());
    if (product != kProductChat && product != kProductDiabloDemo && !asked_lately) {
        bot_.out.send("/whois %s\r\n", name);
    }

    if (record) {
        // A sighting: the record goes to the head of the list, the nick to
        // the head of its nicks, in the letter case the server used, in
        // every copy.
        users.touch_user(*record, name, bot_.now());
        users.take_letter_case(*record, name);
    } else {
        users.add_new(name, Guest, bot_.now());
        if (!barred)
            bot_.sender.send_line(bot_.out, LineText(), bot_.config.newcomer_greeting, name, name);
    }
    if (judged) close_charge(charge, name);
}

JoinCharge ChannelEvents::open_charge(const UserRecord* record, std::string_view name) {
    JoinCharge charge;
    charge.from = bot_.out.size();
    if (bot_.is_bot(name) || (record && record->status >= Regular)) return charge;
    charge.holder =
        record ? BudgetHolder(static_cast<const void*>(record)) : BudgetHolder::newcomers();
    charge.at = bot_.steady_now();
    charge.left_ms = bot_.budget.remaining_ms(*charge.holder, charge.at);
    return charge;
}

std::uint64_t ChannelEvents::still_pays(const JoinCharge& charge) const {
    if (!charge.holder) return UINT64_MAX;
    const std::uint64_t spent = bot_.out.cost_from(charge.from);
    return spent >= charge.left_ms ? 0 : charge.left_ms - spent;
}

void ChannelEvents::close_charge(const JoinCharge& charge, std::string_view name) {
    if (!charge.holder) return;
    const Outbox::Priced priced = bot_.out.keep_what_pays(charge.from, charge.left_ms);
    bot_.budget.count_left_out(priced.lines_left_out);
    if (!bot_.budget.settle(*charge.holder, charge.at, priced.spent_ms, priced.left_out)) return;
    if (*charge.holder == BudgetHolder::newcomers()) {
        bot_.out.note(
            "***** New names have used up their output budget; greetings and whois questions for "
            "them are left out for a while\n");
    } else {
        bot_.out.note(
            "***** %s has used up the output budget; what their joins would make the bot say is "
            "left out for a while\n",
            name);
    }
}

}  // namespace channelbot
