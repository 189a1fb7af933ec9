#include "db/mail_box.h"

#include <string>
#include <vector>

#include "db/data_file_reports.h"
#include "db/durable_file.h"
#include "db/templates.h"

namespace channelbot {

MailBox::MailBox(FileSystem& files, Output& out, Clock& clock)
    : files_(files), out_(out), clock_(clock) {}

std::size_t MailBox::waiting_from(std::string_view sender) const {
    std::size_t waiting = 0;
    for (const MailItem& item : queue_) {
        if (names_equal(item.sender, sender)) ++waiting;
    }
    return waiting;
}

MailLoad MailBox::load() {
    queue_.clear();
    ReadResult file = files_.read_file(kMailFile);
    // No mail file simply means no mail waiting.
    if (file.status == ReadStatus::missing) return MailLoad::loaded;
    if (file.status == ReadStatus::error) {
        out_.log_line("Couldn't read mail file!!\n");
        return MailLoad::unreadable;
    }
    const std::vector<SkippedLine> skipped = parse_mail(file.content, queue_);
    if (!keep_damaged_file(out_, files_, clock_.now_ticks(), kMailFile, file.content, skipped)) {
        return MailLoad::copy_failed;
    }
    return MailLoad::loaded;
}

bool MailBox::save() {
    ReplaceResult result =
        replace_file_durably(files_, kMailFile, kMailTempFile, format_mail(queue_));
    return report_save(out_, result, "Couldn't open mail file!!\n", "Couldn't write mail file!!\n");
}

bool MailBox::queue(std::string_view sender, std::string_view recipient, std::string_view text) {
    MailItem item;
    item.sent_at = clock_.now_ticks();
    item.recipient = std::string(recipient);
    item.sender = std::string(sender);
    item.text = std::string(text);
    queue_.push_front(std::move(item));
    return save();
}

void MailBox::deliver(const UserRecord& record, std::string_view present, UserDatabase& users) {
    // Grouped by the record's nicks, most recently used first; oldest first
    // within a nick (the queue is newest first, so it is walked backwards).
    for (std::size_t n = 0; n < record.nicks.size(); ++n) {
        const std::string nick = record.nicks[n].name;
        auto it = queue_.end();
        while (it != queue_.begin()) {
            --it;
            if (!names_equal(it->recipient, nick)) continue;
            const UserRecord* sender = users.find_user(it->sender);
            const std::string& shown =
                sender && sender->has_main_nick() ? sender->main_nick : it->sender;
            out_.send_logged("/m %s Botmail from %s: %s\r\n", present, shown, it->text);
            out_.send_logged("/m %s Botmail sent ", present);
            send_span(out_, it->sent_at, clock_.now_ticks());
            out_.send_logged(" ago\r\n");
            // The older neighbour has been looked at already; the walk goes
            // on with the newer one.
            it = queue_.erase(it);
            save();
        }
    }
}

}  // namespace channelbot
