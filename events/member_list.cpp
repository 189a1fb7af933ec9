#include "bot/channel_bot.h"

namespace channelbot {

namespace {

bool is_bot(const ChannelBot& bot, std::string_view name) {
    return names_equal(name, bot.own_name);
}

}  // namespace

ChannelMember* ChannelBot::find_member(std::string_view name) {
    for (ChannelMember& m : inchan_users) {
        if (names_equal(m.name, name)) return &m;
    }
    return nullptr;
}

ChannelMember& ChannelBot::add_member(std::string_view name, std::uint32_t flags, int product) {
    // A server may list a present user a second time without a leave in
    // between. One entry per name: a second entry would outlive the user's
    // leave (a ghost that keeps the designation and a present user's
    // rights). The listing counts as a rejoin: it moves to the front with a
    // fresh time and no warning. The designation stays with the user.
    auto it = inchan_users.begin();
    while (it != inchan_users.end() && !names_equal(it->name, name)) ++it;
    if (it == inchan_users.end()) {
        inchan_users.emplace_front();
    } else {
        inchan_users.splice(inchan_users.begin(), inchan_users, it);  // pointers stay valid
    }
    ChannelMember& m = inchan_users.front();
    m.name = std::string(name);
    m.has_ops = flags_mark_operator(flags);
    m.warned = false;
    m.product = product;
    m.listed_at = steady_now();
    return m;
}

void ChannelBot::remove_member(ChannelMember& member) {
    if (designated_member == &member) designated_member = nullptr;
    for (auto it = inchan_users.begin(); it != inchan_users.end(); ++it) {
        if (&*it == &member) {
            inchan_users.erase(it);
            return;
        }
    }
}

void ChannelBot::clear_members() {
    designated_member = nullptr;
    inchan_users.clear();
}

bool ChannelBot::product_barred(std::string_view name) {
    const UserRecord* record = find_user(name);
    for (const ChannelMember& m : inchan_users) {
        if (!names_equal(m.name, name) || !bans.product_barred(m.product)) {
            continue;
        }
        return !(record && record->status >= Regular);
    }
    return false;
}

namespace {

// judge_member for a member whose record (or none) has been looked up.
bool judge(ChannelBot& bot, const ChannelMember& member, const UserRecord* record) {
    // Whatever its record, name or product, the bot never bans itself.
    if (is_bot(bot, member.name)) return false;
    if (record && record->status == Banned) {
        BanRules::send_status_ban(bot, member.name, *record);
        return true;
    }
    if (bot.bans.product_barred(member.product)) {
        if (record && record->status >= Regular) return false;
        BanRules::send_product_ban(bot, member.name, member.product);
        return true;
    }
    std::string matched;
    std::string tag;
    if (bot.bans.match_tagban_for(record, member.name, &matched, &tag)) {
        BanRules::send_tag_ban(bot, member.name, tag, matched);
        return true;
    }
    return false;
}

}  // namespace

bool ChannelBot::judge_member(const ChannelMember& member) {
    return judge(*this, member, find_user(member.name));
}

void ChannelBot::sweep_members() {
    for (const ChannelMember& m : inchan_users) {
        if (!is_bot(*this, m.name)) judge_member(m);
    }
    designate_best(false);
}

void ChannelBot::set_designated(ChannelMember* member) {
    if (designated_member) designated_member->designated = false;
    designated_member = member;
    if (member) member->designated = true;
}

void ChannelBot::designate_best(bool include_bot) {
    ChannelMember* best = nullptr;
    int best_status = Banned;
    for (ChannelMember& m : inchan_users) {
        if (!include_bot && is_bot(*this, m.name)) continue;
        const UserRecord* record = find_user(m.name);
        if (!record || record->status < Regular) continue;
        // Strictly higher: between equals the most recently listed wins.
        if (!best || record->status > best_status) {
            best = &m;
            best_status = record->status;
        }
    }
    if (!best) return;
    send_logged("/designate %s\r\n", best->name);
    set_designated(best);
}

void ChannelBot::designate_if_outranking(ChannelMember& member, const UserRecord& record,
                                         Ties ties) {
    // Nobody below Regular is designated, whatever the designated member's
    // record has fallen to meanwhile.
    if (record.status < Regular || &member == designated_member) return;
    if (designated_member) {
        const UserRecord* held = find_user(designated_member->name);
        const bool wins = ties == Ties::newest_wins ? !held || record.status >= held->status
                                                    : held && record.status > held->status;
        if (!wins) return;
    }
    send_logged("/designate %s\r\n", member.name);
    set_designated(&member);
}

namespace {

// The bot's own rights follow every report of its own flags, whatever order
// the server sends the flag change and the listing in.
void bot_lost_ops(ChannelBot& bot) {
    bot.bot_has_ops = false;
    bot.set_designated(nullptr);
}

}  // namespace

bool ChannelBot::on_user(const std::string& name, std::uint32_t flags, const std::string& text) {
    ChatClient::on_user(name, flags, text);
    const int product = product_index(text);
    const bool ops = flags_mark_operator(flags);
    if (ops) {
        log_line("%s has ops and is using %s\n", name, product_name(product));
    } else {
        log_line("%s is here using %s\n", name, product_name(product));
    }
    ChannelMember& member = add_member(name, flags, product);

    if (is_bot(*this, name)) {
        // Some servers report the bot's flags before listing it; the listing
        // then carries the rights the bot already knows about.
        if (ops && !bot_has_ops) {
            bot_has_ops = true;
            sweep_members();
        } else if (!ops && bot_has_ops) {
            bot_lost_ops(*this);
        }
        return true;
    }

    // Listed after the bot already holds its rights: the sweep that ran when
    // it gained them could not see this user, so judge them now. Between
    // equal statuses the newest listing wins, as in the sweep, so that the
    // heir does not depend on whether the server reports the bot's flags
    // before or after the listing.
    if (!bot_has_ops) return true;
    const UserRecord* record = find_user(name);
    if (!judge(*this, member, record) && record) {
        designate_if_outranking(member, *record, Ties::newest_wins);
    }
    return true;
}

bool ChannelBot::on_user_flags(const std::string& name, std::uint32_t flags,
                               const std::string& text) {
    ChatClient::on_user_flags(name, flags, text);
    const bool ops = flags_mark_operator(flags);
    const bool about_bot = is_bot(*this, name);
    if (ChannelMember* member = find_member(name)) {
        member->has_ops = ops;
        log_line(ops ? "%s acquired ops\n" : "%s lost ops\n", name);
    } else {
        log_line("Got userflags for user %s not in the inchan_users\n", name);
        if (!about_bot) return true;
    }
    if (!about_bot) return true;
    if (ops) {
        bot_has_ops = true;
        sweep_members();
    } else {
        bot_lost_ops(*this);
    }
    return true;
}

bool ChannelBot::on_leave(const std::string& name, std::uint32_t flags, const std::string& text) {
    ChatClient::on_leave(name, flags, text);
    if (ChannelMember* member = find_member(name)) {
        if (flags_mark_operator(flags)) {
            log_line("Ops holder %s left\n", name);
        } else {
            log_line("%s left\n", name);
        }
        const bool designation_lost = member->designated;
        remove_member(*member);
        if (designation_lost && !inchan_users.empty()) designate_best(true);
    } else {
        log_line("%s left the channel but was not in the inchan_users\n", name);
    }

    // The last-seen time of a user is when they left.
    if (in_home_channel) {
        // At the head first, so that touching it needs no second walk.
        if (UserRecord* record = users.find_user_to_front(name)) {
            users.touch_user(*record, name, now());
            save_database();
        }
    }
    return true;
}

}  // namespace channelbot
