#include "commands/builtin_commands.h"
#include "commands/command_texts.h"
#include "events/ban_lines.h"

namespace channelbot {

namespace {

constexpr std::string_view kNoMatch = "No match for %s\r\n";

}  // namespace

void cmd_kick(CommandContext& ctx, const CommandCall& call) {
    if (ctx.named_at_least(call, Operator)) {
        call.reply("Can't kick an operator\r\n");
        return;
    }
    if (call.text) {
        call.answer.out().enforce("/kick %s %s\r\n", call.name, *call.text);
    } else {
        call.answer.out().enforce("/kick %s\r\n", call.name);
    }
    call.reply("Kicked %s\r\n", call.name);
}

void cmd_ban(CommandContext& ctx, const CommandCall& call) {
    const UserRecord* r = call.record;
    if (r && r->status >= Regular) {
        call.reply("Can't ban regulars or above\r\n");
        return;
    }
    if (names_equal(call.name, ctx.session.own_name)) {
        call.reply("Can't ban the bot\r\n");
        return;
    }
    // A name never seen gets a record of its own: the server forgets its
    // bans, and without one the bot would welcome the name back. It goes to
    // the back of the list, as the least recently seen.
    if (!r) {
        UserRecord unseen;
        unseen.last_seen = ctx.clock.now_ticks();
        const std::string_view name = call.name.substr(0, kMaxNameLength);
        unseen.add_nick(name);
        unseen.set_main_nick(name);
        r = &ctx.users().add_back(std::move(unseen));
    }
    // Saved by the turn's commit before the ban line goes out: the ban must
    // outlive a crash. The banner's name is copied, as an edit may move the
    // names it points at.
    ctx.users().ban(*r, std::string(call.caller.banner_name()),
                    call.text.value_or(kDefaultBanReason));
    // Without operator rights the server would refuse the line; a banned
    // record is banned when the bot next holds them and sees the user.
    if (ctx.channel.bot_has_ops())
        send_status_ban(call.answer.out(), ctx.session.own_name, call.name, *r);
    call.reply("Banned %s\r\n", call.name);
}

void cmd_unban(CommandContext& ctx, const CommandCall& call) {
    const std::string_view target = call.name;
    if (call.caller.at_least(Operator)) {
        if (const UserRecord* r = call.record; r && r->status == Banned) {
            ctx.users().lift_ban(*r, Guest);
        }
        send_unban(call.answer.out(), target);
        call.reply("Unbanned %s\r\n", target);
        return;
    }
    if (call.caller.at_least(Regular) && names_equal(target, call.caller.name)) {
        send_unban(call.answer.out(), call.caller.name);
        call.reply("OK you are unbanned\r\n");
        return;
    }
    call.reply("You may only unban yourself\r\n");
}

void cmd_killuser(CommandContext& ctx, const CommandCall& call) {
    const UserRecord* r = call.record;
    if (!r) {
        call.reply("Haven't ever noticed %s\n", call.name);
        return;
    }
    if (r->status >= Regular) {
        call.reply("Can't kill entries for regulars or above\r\n");
        return;
    }
    // The answer goes out only once the removal is saved.
    ctx.users().remove(*r);
    call.reply("Killed %s's database entry\n", call.name);
}

void cmd_designate(CommandContext& ctx, const CommandCall& call) {
    const std::string_view target = call.name;
    if (call.named ? !ctx.named_at_least(call, Operator) : !call.caller.at_least(Operator)) {
        call.reply("Can only designate operators\r\n");
        return;
    }
    ChannelMember* member = ctx.channel.find_member(target);
    if (!member) {
        call.reply("I don't see %s\r\n", target);
        return;
    }
    ctx.channel.set_designated(member);
    call.answer.command(kDesignateCommand, target);
    call.reply("Designated %s\r\n", target);
}

void cmd_promote(CommandContext& ctx, const CommandCall& call) {
    // No command makes a Master: that status comes from OWNER or the file.
    if (ctx.named_at_least(call, Operator)) {
        call.reply("Can't promote above operator\r\n");
        return;
    }
    const UserRecord* r = call.record;
    if (!r) {
        call.reply(kNoMatch, call.name);
        return;
    }
    // The new status is saved before the unban line can tell of it.
    if (r->status == Banned) {
        ctx.users().lift_ban(*r, Guest);
        send_unban(call.answer.out(), call.name);
    } else {
        ctx.users().set_status(*r, r->status + 1);
    }
    call.reply("Promoted %s to status %s\r\n", r->main_nick(), status_name(r->status));
}

void cmd_demote(CommandContext& ctx, const CommandCall& call) {
    if (ctx.named_at_least(call, Master)) {
        call.reply("Can't demote bot master\r\n");
        return;
    }
    const UserRecord* r = call.record;
    if (r && r->status == Banned) {
        call.reply("Can't demote below banned\r\n");
        return;
    }
    if (!r) {
        call.reply(kNoMatch, call.name);
        return;
    }
    if (r->status == Guest) {
        ctx.users().ban(*r, std::string(call.caller.banner_name()), kDefaultBanReason);
        // Sent even without operator rights: the server's refusal costs
        // nothing, and the record is banned on sight later anyway.
        send_status_ban(call.answer.out(), ctx.session.own_name, call.name, *r);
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
            call.answer.out().enforce(kMeetingKick, m.name);
        }
    }
}

}  // namespace channelbot
