#include "commands/builtin_commands.h"
#include "commands/command_texts.h"
#include "events/botmail_lines.h"
#include "net/pacing.h"

namespace channelbot {

namespace {

constexpr std::string_view kNotBroadcaster = "Must be operator to broadcast botmail\r\n";

}  // namespace

void cmd_mail(CommandContext& ctx, const CommandCall& call) {
    const std::string_view recipient = call.name;
    if (!call.text) {
        call.reply("Send what message in the botmail?\r\n");
        return;
    }
    const std::string_view message = *call.text;

    const bool to_operators = names_equal(recipient, "operators");
    if (to_operators || names_equal(recipient, "regulars")) {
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
        for (const std::string& to : recipients) ctx.mail.queue(call.caller.name, to, message);
        call.reply(to_operators ? "Botmail to operators queued for delivery\r\n"
                                : "Botmail to regulars queued for delivery\r\n");
        return;
    }

    const UserRecord* to = call.record;
    if (!to) {
        call.reply("Haven't ever noticed %s\r\n", recipient);
        return;
    }
    // Mail to oneself would only be a Guest's way to have the bot talk at
    // length at their next join.
    if (call.caller.budgeted() && to == call.caller.record) {
        call.reply("Guests can't send botmail to themselves\r\n");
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
        call.reply("Too many botmails are waiting for %s\r\n", recipient);
        return;
    }
    if (call.caller.budgeted()) {
        // A Guest pays for the delivery now, with the answer: what the budget
        // cannot pay for is not queued.
        const std::uint64_t delivery =
            botmail_delivery_pause_ms(recipient, call.caller.banner_name(), message);
        if (delivery + longest_line_pause_ms() > call.caller.budget_left_ms) {
            call.answer.refuse_over_budget();
            return;
        }
        call.answer.prepay(delivery);
    }
    // Addressed to the nick as typed: delivery matches any nick of the
    // record that holds it.
    ctx.mail.queue(call.caller.name, recipient, message);
    call.reply("Botmail queued for delivery\r\n");
}

void cmd_resign(CommandContext&, const CommandCall& call) { call.answer.command("/rejoin\r\n"); }

void cmd_reload(CommandContext& ctx, const CommandCall& call) {
    // The records are replaced only by a database read whole: a file that
    // exists but cannot be read, a missing file (the owner's record would go
    // with the rest) and damaged lines that could not be kept aside leave
    // them as they are, or the next save would write the loss over the file.
    // Changes not yet saved are saved first, as they would have been at once
    // had every change been saved at once; changes the disk refuses must not
    // be read over. Sightings that SAVEDELAY holds back are not: saving them
    // would write over the hand edit this reload is for.
    if (ctx.committer.commit(Due::beyond_sightings).records_behind) {
        call.reply("Couldn't save the database first; kept the records in memory\r\n");
        return;
    }
    if (const auto refusal = reload_refusal(ctx.store.load(), kDatabaseNames)) {
        call.answer.log("%s\n", refusal->log_line);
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
    call.answer.log("%s asked for config.txt to be read again\n", call.caller.name);
    // Read where SIGHUP's requests are, between two passes; the answer
    // follows once the configuration is applied.
    ctx.reload.request();
    ctx.rehash_answers.wait_for(call.caller.name, call.mode);
}

void cmd_shutdown(CommandContext& ctx, const CommandCall& call) {
    // Ending with changes the disk refused would lose them, and some may
    // have been confirmed to users already: the turn's commit saves
    // everything, and the bot ends only once it has (the caller hears "Not
    // saved yet" otherwise, and the bot runs on).
    ctx.exit.ask(0, call.caller.name);
    call.answer.needs_everything_saved();
}

}  // namespace channelbot
