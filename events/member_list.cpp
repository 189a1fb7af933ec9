#include "events/ban_lines.h"
#include "events/channel_events.h"

namespace channelbot {

ChannelEvents::ChannelEvents(Parts parts) : bot_(parts) {}

ChannelMember* ChannelEvents::list_member(const std::string& name, std::uint32_t flags,
                                          int product) {
    ChannelMember* member = bot_.channel.add_member(name, flags, product, bot_.steady_now());
    if (!member && bot_.channel.refusal_is_first()) bot_.out.note(kMemberListFull, kMaxMembers);
    return member;
}

bool ChannelEvents::judge(const ChannelMember& member, const UserRecord* record) {
    // Whatever its record, name or product, the bot never bans itself.
    if (bot_.is_bot(member.name)) return false;
    if (record && record->status == Banned) {
        send_status_ban(bot_.out, bot_.session.own_name, member.name, *record);
        return true;
    }
    if (bot_.bans.product_barred(member.product)) {
        if (record && record->status >= Regular) return false;
        send_product_ban(bot_.out, member.name, member.product);
        return true;
    }
    std::string matched;
    std::string tag;
    if (bot_.bans.match_tagban_for(record, member.name, &matched, &tag)) {
        send_tag_ban(bot_.out, member.name, tag, matched);
        return true;
    }
    return false;
}

bool ChannelEvents::judge_member(const ChannelMember& member) {
    return judge(member, bot_.users().find_user(member.name));
}

void ChannelEvents::sweep_members() {
    for (const ChannelMember& m : bot_.channel.members()) {
        if (!bot_.is_bot(m.name)) judge_member(m);
    }
    designate_best(false);
}

void ChannelEvents::designate_best(bool include_bot) {
    ChannelMember* best = nullptr;
    int best_status = Banned;
    for (ChannelMember& m : bot_.channel.member_entries()) {
        if (!include_bot && bot_.is_bot(m.name)) continue;
        const UserRecord* record = bot_.users().find_user(m.name);
        if (!record || record->status < Regular) continue;
        // Strictly higher: between equals the most recently listed wins.
        if (!best || record->status > best_status) {
            best = &m;
            best_status = record->status;
        }
    }
    if (!best) return;
    bot_.out.send(kDesignateCommand, best->name);
    bot_.channel.set_designated(best);
}

void ChannelEvents::designate_if_outranking(ChannelMember& member, const UserRecord& record,
                                            Ties ties) {
    // Nobody below Regular is designated, whatever the designated member's
    // record has fallen to meanwhile.
    const ChannelMember* designated = bot_.channel.designated();
    if (record.status < Regular || &member == designated) return;
    if (designated) {
        const UserRecord* held = bot_.users().find_user(designated->name);
        const bool wins = ties == Ties::newest_wins ? !held || record.status >= held->status
                                                    : held && record.status > held->status;
        if (!wins) return;
    }
    bot_.out.send(kDesignateCommand, member.name);
    bot_.channel.set_designated(&member);
}

void ChannelEvents::bot_gained_ops() {
    bot_.channel.bot_gained_ops();
    sweep_members();
}

void ChannelEvents::on_user(const event::User& e) {
    const std::string& name = e.name;
    const bool ops = flags_mark_operator(e.flags);
    if (ops) {
        bot_.out.note("%s has ops and is using %s\n", name, product_name(e.product));
    } else {
        bot_.out.note("%s is here using %s\n", name, product_name(e.product));
    }
    ChannelMember* listed = list_member(name, e.flags, e.product);

    // The bot's own rights follow every report of its own flags, whatever
    // order the server sends the flag change and the listing in.
    if (bot_.is_bot(name)) {
        // Some servers report the bot's flags before listing it; the listing
        // then carries the rights the bot already knows about.
        if (ops && !bot_.channel.bot_has_ops()) {
            bot_gained_ops();
        } else if (!ops && bot_.channel.bot_has_ops()) {
            bot_.channel.bot_lost_ops();
        }
        return;
    }

    // Listed after the bot already holds its rights: the sweep that ran when
    // it gained them could not see this user, so judge them now. Between
    // equal statuses the newest listing wins, as in the sweep, so that the
    // heir does not depend on whether the server reports the bot's flags
    // before or after the listing.
    if (!bot_.channel.bot_has_ops()) return;
    const UserRecord* record = bot_.users().find_user(name);
    if (!listed) {
        // Refused by the full list, judged all the same; only a listed
        // member can be designated.
        judge(ChannelMember{name, ops, false, false, e.product, 0}, record);
        return;
    }
    if (!judge(*listed, record) && record) {
        designate_if_outranking(*listed, *record, Ties::newest_wins);
    }
}

void ChannelEvents::on_user_flags(const event::UserFlags& e) {
    const std::string& name = e.name;
    const bool ops = flags_mark_operator(e.flags);
    const bool about_bot = bot_.is_bot(name);
    if (ChannelMember* member = bot_.channel.find_member(name)) {
        member->has_ops = ops;
        bot_.out.note(ops ? "%s acquired ops\n" : "%s lost ops\n", name);
    } else {
        // The bot's own flags before its listing are a server's habit worth
        // seeing each time; only other names' are summed up in a flood.
        if (about_bot || bot_.ignored.admit(Ignored::stray_flags, bot_.steady_now(), bot_.out)) {
            bot_.out.note("Got userflags for user %s not in the inchan_users\n", name);
        }
        if (!about_bot) return;
    }
    if (!about_bot) return;
    if (ops) {
        bot_gained_ops();
    } else {
        bot_.channel.bot_lost_ops();
    }
}

void ChannelEvents::on_leave(const event::Leave& e) {
    const std::string& name = e.name;
    if (ChannelMember* member = bot_.channel.find_member(name)) {
        if (flags_mark_operator(e.flags)) {
            bot_.out.note("Ops holder %s left\n", name);
        } else {
            bot_.out.note("%s left\n", name);
        }
        const bool designation_lost = member->designated;
        bot_.channel.remove_member(*member);
        if (designation_lost && !bot_.channel.members().empty()) designate_best(true);
    } else if (bot_.ignored.admit(Ignored::stray_leave, bot_.steady_now(), bot_.out)) {
        bot_.out.note("%s left the channel but was not in the inchan_users\n", name);
    }

    // The last-seen time of a user is when they left.
    if (bot_.channel.in_home_channel()) {
        if (const UserRecord* record = bot_.users().find_user(name)) {
            bot_.users().touch_user(*record, name, bot_.now());
        }
    }
}

}  // namespace channelbot
