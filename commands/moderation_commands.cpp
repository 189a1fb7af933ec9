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
    if (ctx.rank_at_least(*target, Operator)) {
        call.reply("Can't kick an operator\r\n");
        return;
    }
    if (reason) {
        call.answer.send("/kick %s %s\r\n", *target, *reason);
    } else {
        call.answer.send("/kick %s\r\n", *target);
    }
    call.reply("Kicked %s\r\n", *target);
}

void cmd_ban(CommandContext& ctx, const CommandCall& call) {
    const std::optional<std::string> target = call.words.next_word();
    const std::optional<std::string> reason = call.words.rest();
    if (!target) return;
    const UserRecord* r = ctx.users().find_user(*target);
    if (r && r->status >= Regular) {
        call.reply("Can't ban regulars or above\r\n");
        return;
    }
    if (names_equal(*target, ctx.session.own_name)) {
        call.reply("Can't ban the bot\r\n");
        return;
    }
    const std::string banner(call.caller.banner_name());
    const std::string why = reason ? *reason : std::string(kDefaultBanReason);
    // Saved before the ban line goes out (every line sent first saves what
    // has changed): the ban must outlive a crash.
    if (r) ctx.users().ban(*r, banner, why);
    // Without operator rights the server would refuse the line; a banned
    // record is banned when the bot next holds them and sees the user.
    if (ctx.channel.bot_has_ops()) {
        if (r) {
            send_status_ban(call.answer, ctx.session.own_name, *target, *r);
        } else {
            send_ban_by(call.answer, *target, banner, *target, why);
        }
    }
    if (r) {
        call.reply("Banned %s\r\n", *target);
    } else if (ctx.channel.bot_has_ops()) {
        call.reply("%s not on record, but banned anyway\r\n", *target);
    } else {
        call.reply("%s not on record, and I couldn't ban\r\n", *target);
    }
}

void cmd_unban(CommandContext& ctx, const CommandCall& call) {
    const std::string target = call.words.next_word().value_or(std::string(call.caller.name));
    if (call.caller.at_least(Operator)) {
        if (const UserRecord* r = ctx.users().find_user(target); r && r->status == Banned) {
            ctx.users().lift_ban(*r, Guest);
        }
        send_unban(call.answer, target);
        call.reply("Unbanned %s\r\n", target);
        return;
    }
    if (call.caller.at_least(Regular) && names_equal(target, call.caller.name)) {
        send_unban(call.answer, call.caller.name);
        call.reply("OK you are unbanned\r\n");
        return;
    }
    call.reply("You may only unban yourself\r\n");
}

void cmd_killuser(CommandContext& ctx, const CommandCall& call) {
    const std::optional<std::string> target = call.words.next_word();
    if (!target) return;
    const UserRecord* r = ctx.users().find_user(*target);
    if (!r) {
        call.reply("Haven't ever noticed %s\n", *target);
        return;
    }
    if (r->status >= Regular) {
        call.reply("Can't kill entries for regulars or above\r\n");
        return;
    }
    // The answer goes out only once the removal is saved.
    ctx.users().remove(*r);
    call.reply("Killed %s's database entry\n", *target);
}

void cmd_designate(CommandContext& ctx, const CommandCall& call) {
    const std::optional<std::string> named = call.words.next_word();
    const std::string target = named.value_or(std::string(call.caller.name));
    if (named ? !ctx.rank_at_least(target, Operator) : !call.caller.at_least(Operator)) {
        call.reply("Can only designate operators\r\n");
        return;
    }
    ChannelMember* member = ctx.channel.find_member(target);
    if (!member) {
        call.reply("I don't see %s\r\n", target);
        return;
    }
    ctx.channel.set_designated(member);
    call.answer.send(kDesignateCommand, target);
    call.reply("Designated %s\r\n", target);
}

void cmd_promote(CommandContext& ctx, const CommandCall& call) {
    const std::optional<std::string> target = call.words.next_word();
    if (!target) return;
    // No command makes a Master: that status comes from OWNER or the file.
    if (ctx.rank_at_least(*target, Operator)) {
        call.reply("Can't promote above operator\r\n");
        return;
    }
    const UserRecord* r = ctx.users().find_user(*target);
    if (!r) {
        call.reply(kNoMatch, *target);
        return;
    }
    // The new status is saved before the unban line can tell of it.
    if (r->status == Banned) {
        ctx.users().lift_ban(*r, Guest);
        send_unban(call.answer, *target);
    } else {
        ctx.users().set_status(*r, r->status + 1);
    }
    call.reply("Promoted %s to status %s\r\n", r->main_nick(), status_name(r->status));
}

void cmd_demote(CommandContext& ctx, const CommandCall& call) {
    const std::optional<std::string> target = call.words.next_word();
    if (!target) return;
    if (ctx.rank_at_least(*target, Master)) {
        call.reply("Can't demote bot master\r\n");
        return;
    }
    if (ctx.users().is_banned_user(*target)) {
        call.reply("Can't demote below banned\r\n");
        return;
    }
    const UserRecord* r = ctx.users().find_user(*target);
    if (!r) {
        call.reply(kNoMatch, *target);
        return;
    }
    if (r->status == Guest) {
        ctx.users().ban(*r, std::string(call.caller.banner_name()), kDefaultBanReason);
        // Sent even without operator rights: the server's refusal costs
        // nothing, and the record is banned on sight later anyway.
        send_status_ban(call.answer, ctx.session.own_name, *target, *r);
    } else {
        ctx.users().set_status(*r, r->status - 1);
    }
    call.reply("Demoted %s to status %s\r\n", r->main_nick(), status_name(r->status));
}

void cmd_meeting(CommandContext& ctx, const CommandCall& call) {
    // The state of the meeting concerns the whole channel, so it is
    // announced there however the command came.
    if (ctx.meeting.active()) {
        ctx.meeting.end();
        call.answer.send("The meeting is now concluded\r\n");
        return;
    }
    ctx.meeting.start(ctx.clock.steady_ticks());
    call.in_channel().reply("%s started a private meeting of operators\r\n", call.caller.name);
    for (const ChannelMember& m : ctx.channel.members()) {
        if (!ctx.rank_at_least(m.name, Operator)) {
            call.answer.send(kMeetingKick, m.name);
        }
    }
}

}  // namespace channelbot
