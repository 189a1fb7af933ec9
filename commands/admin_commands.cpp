#include "commands/builtin_commands.h"
#include "commands/command_texts.h"

namespace channelbot {

namespace {

constexpr std::string_view kNotBroadcaster = "Must be operator to broadcast botmail\r\n";

}  // namespace

void cmd_mail(CommandContext& ctx, const CommandCall& call) {
    const std::optional<std::string> recipient = call.words.next_word();
    const std::optional<std::string> message = call.words.rest();
    if (!recipient) return;
    if (!message) {
        call.reply("Send what message in the botmail?\r\n");
        return;
    }

    const bool to_operators = names_equal(*recipient, "operators");
    if (to_operators || names_equal(*recipient, "regulars")) {
        // The caller's own record decides; the bot's name gives no right to
        // broadcast.
        const UserRecord* own = call.caller.record;
        if (!own || own->status < Operator) {
            call.reply(kNotBroadcaster);
            return;
        }
        std::vector<std::string> recipients;
        for (const UserRecord& r : ctx.users().records()) {
            const bool wanted = to_operators ? r.status >= Operator : r.status == Regular;
            if (wanted && r.has_main_nick()) recipients.emplace_back(r.main_nick());
        }
        for (const std::string& to : recipients) ctx.mail.queue(call.caller.name, to, *message);
        call.reply(to_operators ? "Botmail to operators queued for delivery\r\n"
                                : "Botmail to regulars queued for delivery\r\n");
        return;
    }

    const UserRecord* to = ctx.users().find_user(*recipient);
    if (!to) {
        call.reply("Haven't ever noticed %s\r\n", *recipient);
        return;
    }
    // Each item grows mail.txt and costs two paced lines at delivery: one
    // sender must not be able to fill the file or stall the bot for minutes.
    if (ctx.mail.waiting_from(call.caller.name) >= kMailWaitingPerSender) {
        call.reply("Too many of your botmails are waiting for delivery\r\n");
        return;
    }
    // Nor may many senders together.
    if (ctx.mail.waiting_for(*to) >= kMailWaitingPerRecipient) {
        call.reply("Too many botmails are waiting for %s\r\n", *recipient);
        return;
    }
    // Addressed to the nick as typed: delivery matches any nick of the
    // record that holds it.
    ctx.mail.queue(call.caller.name, *recipient, *message);
    call.reply("Botmail queued for delivery\r\n");
}

void cmd_resign(CommandContext&, const CommandCall& call) { call.answer.send("/rejoin\r\n"); }

void cmd_reload(CommandContext& ctx, const CommandCall& call) {
    // The records are replaced only by a database read whole: a file that
    // exists but cannot be read, a missing file (the owner's record would go
    // with the rest) and damaged lines that could not be kept aside leave
    // them as they are, or the next save would write the loss over the file.
    // Changes not yet saved are saved first, as they would have been at once
    // had every change been saved at once; changes the disk refuses must not
    // be read over.
    ChatClient& client = ctx.client;
    if (!ctx.store.save_if_changed()) {
        call.reply("Couldn't save the database first; kept the records in memory\r\n");
        return;
    }
    if (const auto refusal = reload_refusal(ctx.store.load(), kDatabaseNames)) {
        client.log_line("%s\n", refusal->log_line);
        call.reply("%s\r\n", refusal->answer);
        return;
    }
    if (ctx.store.lines_skipped() > 0) {
        call.reply("Database loaded from disk; skipped %u damaged lines\r\n",
                   ctx.store.lines_skipped());
        return;
    }
    call.reply("Database loaded from disk\r\n");
}

void cmd_rehash(CommandContext& ctx, const CommandCall& call) {
    ctx.client.log_line("%s asked for config.txt to be read again\n", call.caller.name);
    const ReloadOutcome outcome = ctx.config_reloader.reload_config();
    if (outcome.applied) {
        call.reply("Configuration reloaded\r\n");
    } else if (outcome.faults == 1) {
        call.reply("Kept the configuration in use: config.txt has 1 fault\r\n");
    } else {
        call.reply("Kept the configuration in use: config.txt has %u faults\r\n", outcome.faults);
    }
}

void cmd_shutdown(CommandContext& ctx, const CommandCall& call) {
    // Ending with changes the disk refused would lose them, and some may
    // have been confirmed to users already.
    const bool records_saved = ctx.store.save();
    if (!records_saved || !ctx.mail.save_if_changed()) {
        call.reply(kNotSavedYet);
        return;
    }
    ctx.client.log_line("Stopping on the shutdown command of %s\n", call.caller.name);
    // The session loop returns as soon as this line has been handled.
    ctx.client.request_exit(0);
}

}  // namespace channelbot
