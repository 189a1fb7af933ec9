#include "bot/channel_bot.h"
#include "commands/command_texts.h"

namespace channelbot {

namespace {

constexpr std::string_view kNotBroadcaster = "Must be operator to broadcast botmail\r\n";

}  // namespace

void ChannelBot::cmd_mail(bool whisper_reply, std::string_view caller, Tokenizer& words) {
    const std::optional<std::string> recipient = words.next_word();
    const std::optional<std::string> message = words.rest();
    if (!recipient) {
        reply(whisper_reply, caller, "Send botmail to whom?\r\n");
        return;
    }
    if (!message) {
        reply(whisper_reply, caller, "Send what message in the botmail?\r\n");
        return;
    }

    const bool to_operators = names_equal(*recipient, "operators");
    if (to_operators || names_equal(*recipient, "regulars")) {
        // The caller's own record decides; the bot's name gives no right to
        // broadcast.
        const UserRecord* own = find_user(caller);
        if (!own || own->status < Operator) {
            reply(whisper_reply, caller, kNotBroadcaster);
            return;
        }
        // Collected first: queueing saves the mail file, and nothing should
        // depend on the record list staying still meanwhile.
        std::vector<std::string> recipients;
        for (const UserRecord& r : users.records()) {
            const bool wanted = to_operators ? r.status >= Operator : r.status == Regular;
            if (wanted && r.has_main_nick()) recipients.push_back(r.main_nick);
        }
        for (const std::string& to : recipients) queue_mail(caller, to, *message);
        reply(whisper_reply, caller,
              to_operators ? "Botmail to operators queued for delivery\r\n"
                           : "Botmail to regulars queued for delivery\r\n");
        return;
    }

    if (!find_user(*recipient)) {
        reply(whisper_reply, caller, "Haven't ever noticed %s\r\n", *recipient);
        return;
    }
    // Each item rewrites mail.txt and costs two paced lines at delivery: one
    // sender must not be able to fill the file or stall the bot for minutes.
    std::size_t waiting = 0;
    for (const MailItem& item : mail_queue) {
        if (names_equal(item.sender, caller)) ++waiting;
    }
    if (waiting >= kMailWaitingPerSender) {
        reply(whisper_reply, caller, "Too many of your botmails are waiting for delivery\r\n");
        return;
    }
    // Addressed to the nick as typed: delivery matches any nick of the
    // record that holds it.
    queue_mail(caller, *recipient, *message);
    reply(whisper_reply, caller, "Botmail queued for delivery\r\n");
}

void ChannelBot::cmd_resign(bool whisper_reply, std::string_view caller, Tokenizer&) {
    if (!is_master(caller)) {
        reply(whisper_reply, caller, kNotMaster);
        return;
    }
    send_logged("/rejoin\r\n");
}

void ChannelBot::cmd_reload(bool whisper_reply, std::string_view caller, Tokenizer&) {
    if (!is_master(caller)) {
        reply(whisper_reply, caller, kNotMaster);
        return;
    }
    // A file that exists but cannot be read must not wipe the database: the
    // next save would then write the empty list over the file.
    // So must a missing file (the owner's record would go with the rest),
    // and damaged lines that could not be kept aside.
    UserDatabase kept = users;
    switch (load_database()) {
        case DatabaseLoad::unreadable:
            users = std::move(kept);
            log_line("database.txt could not be read; the records in memory are kept\n");
            reply(whisper_reply, caller,
                  "Couldn't read the database; kept the records in memory\r\n");
            return;
        case DatabaseLoad::missing:
            users = std::move(kept);
            log_line("database.txt is missing; the records in memory are kept\n");
            reply(whisper_reply, caller,
                  "Couldn't find the database; kept the records in memory\r\n");
            return;
        case DatabaseLoad::copy_failed:
            users = std::move(kept);
            log_line(
                "database.txt has damaged lines that could not be kept; the records in memory are "
                "kept\n");
            reply(
                whisper_reply, caller,
                "Couldn't keep the damaged lines of the database; kept the records in memory\r\n");
            return;
        case DatabaseLoad::loaded:
            break;
    }
    if (database_lines_skipped > 0) {
        reply(whisper_reply, caller, "Database loaded from disk; skipped %u damaged lines\r\n",
              database_lines_skipped);
        return;
    }
    reply(whisper_reply, caller, "Database loaded from disk\r\n");
}

void ChannelBot::cmd_shutdown(bool whisper_reply, std::string_view caller, Tokenizer&) {
    if (!is_master(caller)) {
        reply(whisper_reply, caller, kNotMaster);
        return;
    }
    save_database();
    // The session loop returns as soon as this line has been handled.
    request_exit(0);
}

}  // namespace channelbot
