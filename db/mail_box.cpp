#include "db/mail_box.h"

#include <string>
#include <vector>

#include "db/data_file_reports.h"
#include "db/durable_file.h"

namespace channelbot {

MailBox::MailBox(FileSystem& files, Log& log, Clock& clock)
    : files_(files),
      log_(log),
      clock_(clock),
      state_(
          {"Couldn't open mail file!!\n", "Couldn't write mail file!!\n", "Mail saved again\n"}) {}

std::size_t MailBox::waiting_from(std::string_view sender) const {
    std::size_t waiting = 0;
    for (const MailItem& item : queue_) {
        if (names_equal(item.sender, sender)) ++waiting;
    }
    return waiting;
}

std::size_t MailBox::waiting_for(const UserRecord& record) const {
    std::size_t waiting = 0;
    for (const MailItem& item : queue_) {
        if (UserDatabase::listed_nick(record, item.recipient)) ++waiting;
    }
    return waiting;
}

MailLoad MailBox::load() {
    queue_.clear();
    handed_over_.clear();
    ++changes_;
    ReadResult file = files_.read_file(kMailFile);
    // No mail file simply means no mail waiting.
    if (file.status == ReadStatus::missing) {
        state_.file_holds(changes_);
        return MailLoad::loaded;
    }
    if (file.status != ReadStatus::ok) {
        log_.log_line("Couldn't read mail file!!\n");
        return MailLoad::unreadable;
    }
    const std::vector<SkippedLine> skipped = parse_mail(file.content, queue_);
    if (!keep_damaged_file(log_, files_, clock_.now_ticks(), kMailFile, file.content, skipped)) {
        return MailLoad::copy_failed;
    }
    state_.file_holds(changes_);
    return MailLoad::loaded;
}

bool MailBox::save() {
    ReplaceResult result =
        replace_file_durably(files_, kMailFile, kMailTempFile, format_mail(queue_));
    return state_.record(log_, result, changes_);
}

void MailBox::queue(std::string_view sender, std::string_view recipient, std::string_view text) {
    MailItem item;
    item.sent_at = clock_.now_ticks();
    item.recipient = std::string(recipient);
    item.sender = std::string(sender);
    item.text = std::string(text);
    queue_.push_front(std::move(item));
    ++changes_;
}

bool MailBox::handed_over(MailQueue::const_iterator item) const {
    for (const MailQueue::iterator& h : handed_over_) {
        if (h == item) return true;
    }
    return false;
}

MailBox::Handover MailBox::hand_over(const UserRecord& record) {
    // Grouped by the record's nicks, most recently used first; oldest first
    // within a nick (the queue is newest first, so it is walked backwards).
    std::vector<MailQueue::iterator> waiting;
    for (std::string_view nick : record.nicks()) {
        for (auto it = queue_.end(); it != queue_.begin();) {
            --it;
            if (names_equal(it->recipient, nick) && !handed_over(it)) waiting.push_back(it);
        }
    }
    // Past the cap the oldest go first, so that nothing waits for ever
    // behind newer mail: the queue is newest first, so those are the ones
    // furthest back in it.
    std::vector<MailQueue::iterator> chosen = waiting;
    if (chosen.size() > kMailDeliveredPerSighting) {
        std::vector<MailQueue::iterator> by_age;
        for (auto it = queue_.end(); it != queue_.begin();) {
            --it;
            for (const MailQueue::iterator& w : waiting) {
                if (w == it) by_age.push_back(it);
            }
            if (by_age.size() == kMailDeliveredPerSighting) break;
        }
        chosen.clear();
        for (const MailQueue::iterator& w : waiting) {
            for (const MailQueue::iterator& b : by_age) {
                if (w == b) chosen.push_back(w);
            }
        }
    }
    Handover handover;
    handover.left = waiting.size() - chosen.size();
    for (const MailQueue::iterator& it : chosen) {
        handover.items.push_back(*it);
        handed_over_.push_back(it);
    }
    return handover;
}

void MailBox::confirm_delivery() {
    if (handed_over_.empty()) return;
    for (const MailQueue::iterator& it : handed_over_) queue_.erase(it);
    handed_over_.clear();
    ++changes_;
}

}  // namespace channelbot
