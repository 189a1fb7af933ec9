#include <string>

#include "events/ban_lines.h"
#include "events/botmail_lines.h"
#include "events/channel_events.h"
#include "net/pacing.h"

namespace channelbot {

bool ChannelEvents::match_tagban(std::string_view name, std::string* matched, std::string* tag) {
    return bot_.bans.match_tagban_for(bot_.users().find_user(name), name, matched, tag);
}

void ChannelEvents::greet_or_ban(const UserRecord* record, std::string_view present,
                                 const JoinCharge& charge) {
    if (!record || !record->has_main_nick()) return;

    if (record->status == Banned) {
        // Without operator rights a ban would only earn an error; the sweep
        // catches the user once the rights come.
        if (bot_.channel.bot_has_ops())
            send_status_ban(bot_.out, bot_.session.own_name, present, *record);
        return;
    }

    if (record->status > Banned && record->status <= Master) {
        const std::optional<std::string>& greeting =
            bot_.config.status_greetings[static_cast<std::size_t>(record->status)];
        if (greeting) {
            // Under another nick than the main one, the line says who is meant.
            LineText prefix;
            if (!names_equal(present, record->main_nick())) prefix.add("[%s] ", present);
            bot_.sender.send_line(bot_.out, prefix, greeting, record->main_nick(), present);
        }
    }
    deliver_mail(*record, present, charge);
}

void ChannelEvents::deliver_mail(const UserRecord& record, std::string_view present,
                                 const JoinCharge& charge) {
    // What each botmail will cost is known before it is handed over: one the
    // charge cannot pay for waits for the next sighting, as it would never
    // reach its reader once left out.
    std::uint64_t left = still_pays(charge);
    const Ticks now = bot_.now();
    std::vector<std::array<OutLine, 2>> lines;
    const auto shown_sender = [&](const MailItem& item) {
        const UserRecord* sender = bot_.users().find_user(item.sender);
        return sender && sender->has_main_nick() ? std::string(sender->main_nick()) : item.sender;
    };
    const MailBox::Handover handover = bot_.mail.hand_over(record, [&](const MailItem& item) {
        std::array<OutLine, 2> whispers =
            botmail_lines(present, shown_sender(item), item.text, span_between(item.sent_at, now));
        const std::uint64_t cost = pause_after(whispers[0]) + pause_after(whispers[1]);
        if (charge.holder && cost > left) return false;
        if (charge.holder) left -= cost;
        lines.push_back(std::move(whispers));
        return true;
    });
    for (std::array<OutLine, 2>& whispers : lines) {
        for (OutLine& line : whispers) bot_.out.add(std::move(line), LineRole::tells);
    }
    if (handover.left > 0) {
        bot_.out.tell(
            "/m %s Botmails still waiting for you: %u; they follow when you next join\r\n", present,
            handover.left);
    }
}

void ChannelEvents::merge_users(const UserRecord& from, const UserRecord& into,
                                std::string_view present, const JoinCharge& charge) {
    if (&from == &into) return;

    // What decides the greeting below, taken before `from` goes away.
    const int from_status = from.status;
    const std::int32_t from_account = from.account;
    const bool same_main_nick = names_equal(from.main_nick(), into.main_nick());
    bot_.users().merge_records(from, into);
    const int merged_status = into.status;

    bot_.users().touch_user(into, present, bot_.now());

    // The same person under the same name and status was greeted when the
    // absorbed record got its account: no second greeting.
    const bool already_greeted =
        merged_status == from_status && from_account != 0 && same_main_nick;
    if (!already_greeted) greet_or_ban(&into, present, charge);
}

}  // namespace channelbot
