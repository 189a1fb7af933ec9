#pragma once

#include "commands/command_context.h"

namespace channelbot {

// The built-in commands, each answering one call. command_table.h holds
// their words, and what the dispatcher checks before one runs: its arity,
// the status it needs and whether it may only be whispered.
using CommandFn = void (*)(CommandContext& ctx, const CommandCall& call);

// Identity and information (identity_commands.cpp).
void cmd_iam(CommandContext& ctx, const CommandCall& call);
void cmd_notmynick(CommandContext& ctx, const CommandCall& call);
void cmd_seen(CommandContext& ctx, const CommandCall& call);
void cmd_allseen(CommandContext& ctx, const CommandCall& call);
void cmd_whois(CommandContext& ctx, const CommandCall& call);
void cmd_who(CommandContext& ctx, const CommandCall& call);
void cmd_operators(CommandContext& ctx, const CommandCall& call);
void cmd_regulars(CommandContext& ctx, const CommandCall& call);
void cmd_tagban(CommandContext& ctx, const CommandCall& call);
void cmd_server(CommandContext& ctx, const CommandCall& call);
void cmd_say(CommandContext& ctx, const CommandCall& call);
void cmd_about(CommandContext& ctx, const CommandCall& call);
void cmd_help(CommandContext& ctx, const CommandCall& call);

// Moderation (moderation_commands.cpp).
void cmd_kick(CommandContext& ctx, const CommandCall& call);
void cmd_ban(CommandContext& ctx, const CommandCall& call);
void cmd_unban(CommandContext& ctx, const CommandCall& call);
void cmd_killuser(CommandContext& ctx, const CommandCall& call);
void cmd_designate(CommandContext& ctx, const CommandCall& call);
void cmd_promote(CommandContext& ctx, const CommandCall& call);
void cmd_demote(CommandContext& ctx, const CommandCall& call);
void cmd_meeting(CommandContext& ctx, const CommandCall& call);

// Botmail and the bot itself (admin_commands.cpp).
void cmd_mail(CommandContext& ctx, const CommandCall& call);
void cmd_resign(CommandContext& ctx, const CommandCall& call);
void cmd_reload(CommandContext& ctx, const CommandCall& call);
void cmd_rehash(CommandContext& ctx, const CommandCall& call);
void cmd_shutdown(CommandContext& ctx, const CommandCall& call);

}  // namespace channelbot
