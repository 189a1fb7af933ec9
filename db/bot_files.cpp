#include "bot/channel_bot.h"
#include "db/durable_file.h"
#include "db/file_keeping.h"

namespace channelbot {

namespace {

bool report_save(ChannelBot& bot, ReplaceResult result, std::string_view open_message,
                 std::string_view write_message) {
    switch (result) {
        case ReplaceResult::ok:
            return true;
        case ReplaceResult::open_failed:
            bot.log_line(open_message);
            return false;
        case ReplaceResult::write_failed:
            bot.log_line(write_message);
            return false;
    }
    return false;
}

// Lines that could not be read are dropped at the next save: before that,
// the file exactly as it was read is kept beside it, under a name that
// tells when. Reports each skipped line, naming the copy; false when no
// copy could be written (the caller must then not save over the file).
bool keep_damaged_file(ChannelBot& bot, FileSystem& files, const char* file_name,
                       const std::string& content, const std::vector<SkippedLine>& skipped) {
    if (skipped.empty()) return true;
    const std::string base = std::string(file_name) + ".damaged-" + utc_time_stamp(bot.now());
    std::optional<std::string> copy = keep_copy(files, base, content);
    for (const SkippedLine& s : skipped) {
        if (copy) {
            bot.log_line("Skipped damaged line %u of %s (kept in %s)\n", s.line_number, file_name,
                         *copy);
        } else {
            bot.log_line("Skipped damaged line %u of %s\n", s.line_number, file_name);
        }
    }
    if (!copy) bot.log_line("Couldn't keep a copy of %s with its damaged lines!!\n", file_name);
    return copy.has_value();
}

}  // namespace

DatabaseLoad ChannelBot::load_database() {
    users.clear();
    database_lines_skipped = 0;
    ReadResult file = services_.files.read_file(kDatabaseFile);
    if (file.status == ReadStatus::missing) {
        log_line("Couldn't open database file!!\n");
        return DatabaseLoad::missing;
    }
    if (file.status == ReadStatus::error) {
        log_line("Couldn't read database file!!\n");
        return DatabaseLoad::unreadable;
    }
    const std::vector<SkippedLine> skipped = parse_database(file.content, users);
    database_lines_skipped = skipped.size();
    if (!keep_damaged_file(*this, services_.files, kDatabaseFile, file.content, skipped)) {
        return DatabaseLoad::copy_failed;
    }
    return DatabaseLoad::loaded;
}

void ChannelBot::keep_backup_of_the_day() {
    const Ticks t = now();
    std::string today = utc_date_stamp(t);
    if (today == backup_day_) return;
    // Tried once a day: a failing backup must not fill the console at every save.
    backup_day_ = std::move(today);
    const std::string name = backup_name(t);
    if (keep_daily_backup(services_.files, kDatabaseFile, name) == BackupResult::failed) {
        log_line("Couldn't back up database file to %s!!\n", name);
    }
}

bool ChannelBot::save_database() {
    keep_backup_of_the_day();
    ReplaceResult result = replace_file_durably(
        services_.files, kDatabaseFile, kDatabaseTempFile,
        [this](const ContentWriter& write) { return write_database(users, write); });
    return report_save(*this, result, "Couldn't open database file!!\n",
                       "Couldn't write database file!!\n");
}

MailLoad ChannelBot::load_mail() {
    mail_queue.clear();
    ReadResult file = services_.files.read_file(kMailFile);
    // No mail file simply means no mail waiting.
    if (file.status == ReadStatus::missing) return MailLoad::loaded;
    if (file.status == ReadStatus::error) {
        log_line("Couldn't read mail file!!\n");
        return MailLoad::unreadable;
    }
    const std::vector<SkippedLine> skipped = parse_mail(file.content, mail_queue);
    if (!keep_damaged_file(*this, services_.files, kMailFile, file.content, skipped)) {
        return MailLoad::copy_failed;
    }
    return MailLoad::loaded;
}

bool ChannelBot::save_mail() {
    ReplaceResult result =
        replace_file_durably(services_.files, kMailFile, kMailTempFile, format_mail(mail_queue));
    return report_save(*this, result, "Couldn't open mail file!!\n",
                       "Couldn't write mail file!!\n");
}

void ChannelBot::queue_mail(std::string_view sender, std::string_view recipient,
                            std::string_view text) {
    MailItem item;
    item.sent_at = now();
    item.recipient = std::string(recipient);
    item.sender = std::string(sender);
    item.text = std::string(text);
    mail_queue.push_front(std::move(item));
    save_mail();
}

void ChannelBot::deliver_mail(UserRecord& record, std::string_view present) {
    // Grouped by the record's nicks, most recently used first; oldest first
    // within a nick (the queue is newest first, so it is walked backwards).
    for (std::size_t n = 0; n < record.nicks.size(); ++n) {
        const std::string nick = record.nicks[n].name;
        auto it = mail_queue.end();
        while (it != mail_queue.begin()) {
            --it;
            if (!names_equal(it->recipient, nick)) continue;
            const UserRecord* sender = find_user(it->sender);
            const std::string& shown =
                sender && sender->has_main_nick() ? sender->main_nick : it->sender;
            send_logged("/m %s Botmail from %s: %s\r\n", present, shown, it->text);
            send_logged("/m %s Botmail sent ", present);
            send_format_span(it->sent_at);
            send_logged(" ago\r\n");
            // The older neighbour has been looked at already; the walk goes
            // on with the newer one.
            it = mail_queue.erase(it);
            save_mail();
        }
    }
}

}  // namespace channelbot
