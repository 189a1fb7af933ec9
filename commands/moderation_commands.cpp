#include "bot/channel_bot.h"
#include "commands/command_texts.h"

namespace channelbot {

namespace {

constexpr std::string_view kNotOperator = "You are not an operator\r\n";
// The ban and killuser refusals end in LF alone, as users have always seen them.
constexpr std::string_view kNotOperatorLf = "You are not an operator\n";

}  // namespace

void ChannelBot::cmd_kick(bool whisper_reply, std::string_view caller, Tokenizer& words) {
    const std::optional<std::string> target = words.next_word();
    const std::optional<std::string> reason = words.rest();
    if (!target) {
        reply(whisper_reply, caller, "Kick whom?\r\n");
        return;
    }
    if (!is_operator_or_above(caller)) {
        reply(whisper_reply, caller, kNotOperator);
        return;
    }
    if (is_operator_or_above(*target)) {
        reply(whisper_reply, caller, "Can't kick an operator\r\n");
        return;
    }
    if (reason) {
        send_logged("/kick %s %s\r\n", *target, *reason);
    } else {
        send_logged("/kick %s\r\n", *target);
    }
    reply(whisper_reply, caller, "Kicked %s\r\n", *target);
}

void ChannelBot::cmd_ban(bool whisper_reply, std::string_view caller, Tokenizer& words) {
    const std::optional<std::string> target = words.next_word();
    const std::optional<std::string> reason = words.rest();
    if (!target) {
        reply(whisper_reply, caller, "Ban whom?\r\n");
        return;
    }
    if (!is_operator_or_above(caller)) {
        reply(whisper_reply, caller, kNotOperatorLf);
        return;
    }
    UserRecord* r = find_user(*target);
    if (r && r->status >= Regular) {
        reply(whisper_reply, caller, "Can't ban regulars or above\r\n");
        return;
    }
    if (names_equal(*target, own_name)) {
        reply(whisper_reply, caller, "Can't ban the bot\r\n");
        return;
    }
    const std::string banner = banner_name(caller);
    const std::string why = reason ? *reason : std::string(kDefaultBanReason);
    if (r) {
        r->status = Banned;
        r->banned_by = banner;
        r->ban_reason = why;
        // Saved before the ban line goes out: the ban must outlive a crash.
        save_database();
    }
    // Without operator rights the server would refuse the line; a banned
    // record is banned when the bot next holds them and sees the user.
    if (bot_has_ops) {
        if (r) {
            BanRules::send_status_ban(*this, *target, *r);
        } else {
            BanRules::send_ban_by(*this, *target, banner, *target, why);
        }
    }
    if (r) {
        reply(whisper_reply, caller, "Banned %s\r\n", *target);
    } else if (bot_has_ops) {
        reply(whisper_reply, caller, "%s not on record, but banned anyway\r\n", *target);
    } else {
        reply(whisper_reply, caller, "%s not on record, and I couldn't ban\r\n", *target);
    }
}

void ChannelBot::cmd_unban(bool whisper_reply, std::string_view caller, Tokenizer& words) {
    const std::string target = words.next_word().value_or(std::string(caller));
    if (is_operator_or_above(caller)) {
        if (UserRecord* r = find_user(target); r && r->status == Banned) {
            r->status = Guest;
            r->banned_by.reset();
            r->ban_reason.reset();
            save_database();
        }
        send_logged("/unban %s\r\n", target);
        reply(whisper_reply, caller, "Unbanned %s\r\n", target);
        return;
    }
    if (is_regular_or_above(caller) && names_equal(target, caller)) {
        send_logged("/unban %s\r\n", caller);
        reply(whisper_reply, caller, "OK you are unbanned\r\n");
        return;
    }
    reply(whisper_reply, caller, "You may only unban yourself\r\n");
}

void ChannelBot::cmd_killuser(bool whisper_reply, std::string_view caller, Tokenizer& words) {
    const std::optional<std::string> target = words.next_word();
    if (!target) {
        reply(whisper_reply, caller, "Kill whose entry from the database?\r\n");
        return;
    }
    if (!is_operator_or_above(caller)) {
        reply(whisper_reply, caller, kNotOperatorLf);
        return;
    }
    UserRecord* r = find_user(*target);
    if (!r) {
        reply(whisper_reply, caller, "Haven't ever noticed %s\n", *target);
        return;
    }
    if (r->status >= Regular) {
        reply(whisper_reply, caller, "Can't kill entries for regulars or above\r\n");
        return;
    }
    users.remove(*r);
    reply(whisper_reply, caller, "Killed %s's database entry\n", *target);
    save_database();
}

void ChannelBot::cmd_designate(bool whisper_reply, std::string_view caller, Tokenizer& words) {
    const std::string target = words.next_word().value_or(std::string(caller));
    if (!is_operator_or_above(caller)) {
        reply(whisper_reply, caller, kNotOperator);
        return;
    }
    if (!is_operator_or_above(target)) {
        reply(whisper_reply, caller, "Can only designate operators\r\n");
        return;
    }
    ChannelMember* member = find_member(target);
    if (!member) {
        reply(whisper_reply, caller, "I don't see %s\r\n", target);
        return;
    }
    set_designated(member);
    send_logged("/designate %s\r\n", target);
    reply(whisper_reply, caller, "Designated %s\r\n", target);
}

void ChannelBot::cmd_promote(bool whisper_reply, std::string_view caller, Tokenizer& words) {
    const std::optional<std::string> target = words.next_word();
    if (!target) {
        reply(whisper_reply, caller, "Promote whom?\r\n");
        return;
    }
    if (!is_master(caller)) {
        reply(whisper_reply, caller, kNotMaster);
        return;
    }
    // No command makes a Master: that status comes from OWNER or the file.
    if (is_operator_or_above(*target)) {
        reply(whisper_reply, caller, "Can't promote above operator\r\n");
        return;
    }
    UserRecord* r = find_user(*target);
    if (!r) {
        reply(whisper_reply, caller, "No match for %s\r\n", *target);
        return;
    }
    ++r->status;
    if (r->status == Guest) {
        r->banned_by.reset();
        r->ban_reason.reset();
        send_logged("/unban %s\r\n", *target);
    }
    save_database();
    reply(whisper_reply, caller, "Promoted %s to status %s\r\n", r->main_nick,
          status_name(r->status));
}

void ChannelBot::cmd_demote(bool whisper_reply, std::string_view caller, Tokenizer& words) {
    const std::optional<std::string> target = words.next_word();
    if (!target) {
        reply(whisper_reply, caller, "Demote whom?\r\n");
        return;
    }
    if (!is_master(caller)) {
        reply(whisper_reply, caller, kNotMaster);
        return;
    }
    if (is_master(*target)) {
        reply(whisper_reply, caller, "Can't demote bot master\r\n");
        return;
    }
    if (is_banned_user(*target)) {
        reply(whisper_reply, caller, "Can't demote below banned\r\n");
        return;
    }
    UserRecord* r = find_user(*target);
    if (!r) {
        reply(whisper_reply, caller, "No match for %s\r\n", *target);
        return;
    }
    --r->status;
    if (r->status == Banned) {
        r->banned_by = banner_name(caller);
        r->ban_reason = std::string(kDefaultBanReason);
        save_database();
        // Sent even without operator rights: the server's refusal costs
        // nothing, and the record is banned on sight later anyway.
        BanRules::send_status_ban(*this, *target, *r);
    } else {
        save_database();
    }
    reply(whisper_reply, caller, "Demoted %s to status %s\r\n", r->main_nick,
          status_name(r->status));
}

void ChannelBot::cmd_meeting(bool whisper_reply, std::string_view caller, Tokenizer&) {
    if (!is_operator_or_above(caller)) {
        reply(whisper_reply, caller, "Only a channel operator may call a private meeting\r\n");
        return;
    }
    // The state of the meeting concerns the whole channel, so it is
    // announced there however the command came.
    if (meeting_active) {
        meeting_active = false;
        send_logged("The meeting is now concluded\r\n");
        return;
    }
    meeting_active = true;
    meeting_started = steady_now();
    reply(false, caller, "%s started a private meeting of operators\r\n", caller);
    for (const ChannelMember& m : inchan_users) {
        if (!is_operator_or_above(m.name)) {
            send_logged("/kick %s A private meeting is in progress\r\n", m.name);
        }
    }
}

}  // namespace channelbot
