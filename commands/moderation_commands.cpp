#include "commands/builtin_commands.h"
#include "commands/command_texts.h"
#include "events/ban_lines.h"

namespace channelbot {

namespace {

constexpr std::string_view kNoMatch = "No match for %s\r\n";

}  // namespace

void cmd_kick(CommandContext& ctx, const CommandCall& call) {
    const std::optional<std::string> target = call.words.next_word();
    const std::optional<std::string> reason = call.words.rest();
    if (!target) return;
    if (ctx.bot.is_operator_or_above(*target)) {
        ctx.reply(call, "Can't kick an operator\r\n");
        return;
    }
    if (reason) {
        ctx.send("/kick %s %s\r\n", *target, *reason);
    } else {
        ctx.send("/kick %s\r\n", *target);
    }
    ctx.reply(call, "Kicked %s\r\n", *target);
}

void cmd_ban(CommandContext& ctx, const CommandCall& call) {
    const std::optional<std::string> target = call.words.next_word();
    const std::optional<std::string> reason = call.words.rest();
    if (!target) return;
    const UserRecord* r = ctx.users().find_user(*target);
    if (r && r->status >= Regular) {
        ctx.reply(call, "Can't ban regulars or above\r\n");
        return;
    }
    if (names_equal(*target, ctx.bot.client.own_name())) {
        ctx.reply(call, "Can't ban the bot\r\n");
        return;
    }
    const std::string banner = ctx.banner_name(call.caller);
    const std::string why = reason ? *reason : std::string(kDefaultBanReason);
    // Saved before the ban line goes out (every line sent first saves what
    // has changed): the ban must outlive a crash.
    if (r) ctx.users().ban(*r, banner, why);
    // Without operator rights the server would refuse the line; a banned
    // record is banned when the bot next holds them and sees the user.
    if (ctx.bot.channel.bot_has_ops()) {
        if (r) {
            send_status_ban(ctx.bot.client, *target, *r);
        } else {
            send_ban_by(ctx.bot.client, *target, banner, *target, why);
        }
    }
    if (r) {
        ctx.reply(call, "Banned %s\r\n", *target);
    } else if (ctx.bot.channel.bot_has_ops()) {
        ctx.reply(call, "%s not on record, but banned anyway\r\n", *target);
    } else {
        ctx.reply(call, "%s not on record, and I couldn't ban\r\n", *target);
    }
}

void cmd_unban(CommandContext& ctx, const CommandCall& call) {
    const std::string target = call.words.next_word().value_or(std::string(call.caller));
    if (ctx.bot.is_operator_or_above(call.caller)) {
        if (const UserRecord* r = ctx.users().find_user(target); r && r->status == Banned) {
            ctx.users().lift_ban(*r, Guest);
        }
        send_unban(ctx.bot.client, target);
        ctx.reply(call, "Unbanned %s\r\n", target);
        return;
    }
    if (ctx.bot.is_regular_or_above(call.caller) && names_equal(target, call.caller)) {
        send_unban(ctx.bot.client, call.caller);
        ctx.reply(call, "OK you are unbanned\r\n");
        return;
    }
    ctx.reply(call, "You may only unban yourself\r\n");
}

void cmd_killuser(CommandContext& ctx, const CommandCall& call) {
    const std::optional<std::string> target = call.words.next_word();
    if (!target) return;
    const UserRecord* r = ctx.users().find_user(*target);
    if (!r) {
        ctx.reply(call, "Haven't ever noticed %s\n", *target);
        return;
    }
    if (r->status >= Regular) {
        ctx.reply(call, "Can't kill entries for regulars or above\r\n");
        return;
    }
    // The answer goes out only once the removal is saved.
    ctx.users().remove(*r);
    ctx.reply(call, "Killed %s's database entry\n", *target);
}

void cmd_designate(CommandContext& ctx, const CommandCall& call) {
    const std::string target = call.words.next_word().value_or(std::string(call.caller));
    if (!ctx.bot.is_operator_or_above(target)) {
        ctx.reply(call, "Can only designate operators\r\n");
        return;
    }
    ChannelMember* member = ctx.bot.channel.find_member(target);
    if (!member) {
        ctx.reply(call, "I don't see %s\r\n", target);
        return;
    }
    ctx.bot.channel.set_designated(member);
    ctx.send(kDesignateCommand, target);
    ctx.reply(call, "Designated %s\r\n", target);
}

void cmd_promote(CommandContext& ctx, const CommandCall& call) {
    const std::optional<std::string> target = call.words.next_word();
    if (!target) return;
    // No command makes a Master: that status comes from OWNER or the file.
    if (ctx.bot.is_operator_or_above(*target)) {
        ctx.reply(call, "Can't promote above operator\r\n");
        return;
    }
    const UserRecord* r = ctx.users().find_user(*target);
    if (!r) {
        ctx.reply(call, kNoMatch, *target);
        return;
    }
    // The new status is saved before the unban line can tell of it.
    if (r->status == Banned) {
        ctx.users().lift_ban(*r, Guest);
        send_unban(ctx.bot.client, *target);
    } else {
        ctx.users().set_status(*r, r->status + 1);
    }
    ctx.reply(call, "Promoted %s to status %s\r\n", r->main_nick(), status_name(r->status));
}

void cmd_demote(CommandContext& ctx, const CommandCall& call) {
    const std::optional<std::string> target = call.words.next_word();
    if (!target) return;
    if (ctx.bot.is_master(*target)) {
        ctx.reply(call, "Can't demote bot master\r\n");
        return;
    }
    if (ctx.users().is_banned_user(*target)) {
        ctx.reply(call, "Can't demote below banned\r\n");
        return;
    }
    const UserRecord* r = ctx.users().find_user(*target);
    if (!r) {
        ctx.reply(call, kNoMatch, *target);
        return;
    }
    if (r->status == Guest) {
        ctx.users().ban(*r, ctx.banner_name(call.caller), std::string(kDefaultBanReason));
        // Sent even without operator rights: the server's refusal costs
        // nothing, and the record is banned on sight later anyway.
        send_status_ban(ctx.bot.client, *target, *r);
    } else {
        ctx.users().set_status(*r, r->status - 1);
    }
    ctx.reply(call, "Demoted %s to status %s\r\n", r->main_nick(), status_name(r->status));
}

void cmd_meeting(CommandContext& ctx, const CommandCall& call) {
    // The state of the meeting concerns the whole channel, so it is
    // announced there however the command came.
    if (ctx.bot.meeting.active()) {
        ctx.bot.meeting.end();
        ctx.send("The meeting is now concluded\r\n");
        return;
    }
    ctx.bot.meeting.start(ctx.bot.steady_now());
    ctx.reply(call.in_channel(), "%s started a private meeting of operators\r\n", call.caller);
    for (const ChannelMember& m : ctx.bot.channel.members()) {
        if (!ctx.bot.is_operator_or_above(m.name)) {
            ctx.send(kMeetingKick, m.name);
        }
    }
}

}  // namespace channelbot
